#include "frontend/qt/text_box_widget.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>

#include "controls/text_box.h"
#include "frontend/qt/model_binding.h"

namespace tamix {

TextBoxWidget::TextBoxWidget(controls::TextBox& model, const ViewContext& context, QWidget* outer,
                             QWidget* parent)
    : QLineEdit(parent), model_(model), context_(context) {
    QWidget* shownPart = outer ? outer : this;
    auto update = [this, shownPart] {
        if (pushingSelection_) {
            return;
        }
        Refresh();
        ApplyCommon(this, shownPart, model_);
    };
    update();
    ConnectWhileAlive(this, model_.ViewChanged, update);
    ConnectWhileAlive(this, model_.FocusRequested, [this] {
        setFocus(Qt::OtherFocusReason);
        selectAll();
    });
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        context_.Act(model_.FullName() + ".Change", [&] { model_.EditText(text.toStdString()); });
        Refresh();
    });
}

void TextBoxWidget::Refresh() {
    QSignalBlocker block(this);
    const int maxLength = model_.MaxLength() > 0 ? model_.MaxLength() : 32767;
    if (this->maxLength() != maxLength) {
        setMaxLength(maxLength);
        FitWidthToMaxLength();
    }
    if (isReadOnly() != model_.Locked()) {
        setReadOnly(model_.Locked());
    }
    const QString text = ToQString(model_.Text());
    if (this->text() != text) {
        setText(text);
    }
    const int start = model_.SelStart();
    const int length = model_.SelLength();
    if (length > 0) {
        if (selectionStart() != start || selectionLength() != length) {
            setSelection(start, length);
        }
    } else if (cursorPosition() != start || hasSelectedText()) {
        setCursorPosition(start);
    }
}

void TextBoxWidget::FitWidthToMaxLength() {
    // A short box (a timeout of four digits) is wide enough for all its characters and one more.
    const int length = model_.MaxLength();
    if (length <= 0 || length > 12) {
        setMinimumWidth(0);
        return;
    }
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QMargins margins = textMargins();
    const QSize text(fontMetrics().horizontalAdvance(QString(length + 1, QLatin1Char('0'))) + margins.left() +
                         margins.right(),
                     fontMetrics().height());
    setMinimumWidth(style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, this).width());
}

void TextBoxWidget::PushSelection() {
    // The box already shows this selection: redrawing it half-way (SelStart empties the model's
    // selection) would lose it, and a refused key would leave the box without it.
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int length = hasSelectedText() ? selectionLength() : 0;
    pushingSelection_ = true;
    model_.SelStart(start);
    model_.SelLength(length);
    pushingSelection_ = false;
}

void TextBoxWidget::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    int key = 0;
    if (event->key() == Qt::Key_Backspace) {
        key = controls::kKeyBackspace;
    } else if (typed.size() == 1 && typed[0].unicode() >= 32 && typed[0].unicode() < 127 &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        key = typed[0].unicode();
    }
    if (key == 0) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    context_.Act(model_.FullName() + ".KeyPress", [&] {
        PushSelection();
        model_.TypeKey(key);
    });
    Refresh();
}

void TextBoxWidget::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    context_.Act(model_.FullName() + ".GotFocus", [&] { model_.Focus(); });
}

void TextBoxWidget::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    context_.Act(model_.FullName() + ".LostFocus", [&] { model_.LoseFocus(); });
}

QWidget* MakeTextBoxWidget(controls::TextBox& model, const ViewContext& context, QWidget* outer,
                           QWidget* parent) {
    return new TextBoxWidget(model, context, outer, parent);
}

}  // namespace tamix
