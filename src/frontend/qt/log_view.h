#pragma once
#include <QPlainTextEdit>
#include <string_view>
#include <vector>

#include "controls/rich_text_box.h"

namespace tamix {

// The log box: shows a RichTextBox's runs in their colours and follows new lines. Appends only
// what is new; when the model drops its oldest lines, only those blocks are removed.
class LogView : public QPlainTextEdit {
  public:
    LogView(controls::RichTextBox& model, QWidget* outer, QWidget* parent);

    // How often the whole content was drawn anew (for tests).
    int Rebuilds() const { return rebuilds_; }

  private:
    void Append(std::string_view text, controls::Color color);
    void Drop(int paragraphs);
    void Rebuild();
    void ApplyFont();
    void ScrollToEnd();

    controls::RichTextBox& model_;
    int rebuilds_ = 0;
};

}  // namespace tamix
