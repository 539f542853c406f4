#pragma once
#include <QLineEdit>

#include "frontend/qt/view_context.h"

namespace controls {
class TextBox;
}

namespace tamix {

// A line edit bound to a TextBox model. Typed characters go through the model key by key (so its
// KeyPress handlers may swallow them); other edits (paste, delete) reach it as a whole-text edit.
class TextBoxWidget : public QLineEdit {
  public:
    TextBoxWidget(controls::TextBox& model, const ViewContext& context, QWidget* outer, QWidget* parent);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void Refresh();
    void PushSelection();
    void FitWidthToMaxLength();

    controls::TextBox& model_;
    ViewContext context_;
    bool pushingSelection_ = false;
};

QWidget* MakeTextBoxWidget(controls::TextBox& model, const ViewContext& context, QWidget* outer,
                           QWidget* parent);

}  // namespace tamix
