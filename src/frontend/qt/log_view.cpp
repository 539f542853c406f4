/*
 * Shows a log model as read-only coloured text and follows its changes. The constructor draws the
 * whole content once; after that TextAppended, ParagraphsDropped and ContentReplaced lead to
 * Append, Drop and Rebuild. One text block stands for one paragraph of the model, and Drop relies
 * on that count; if the blocks do not suffice, it falls back to Rebuild.
 */
#include "frontend/qt/log_view.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "frontend/qt/model_binding.h"
#include "frontend/qt/view_context.h"

namespace tamix {

namespace {

QTextCharFormat FormatOf(controls::Color color) {
    QTextCharFormat format;
    format.setForeground(ToQColor(color));
    return format;
}

}  // namespace

LogView::LogView(controls::RichTextBox& model, QWidget* outer, QWidget* parent)
    : QPlainTextEdit(parent), model_(model) {
    setReadOnly(true);
    // Otherwise the document would gather undo steps for the appended text as long as the log
    // runs.
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setMinimumHeight(120);
    // The log's colours are chosen for white paper; it keeps it under a dark theme too.
    QPalette paper;
    paper.setColor(QPalette::Base, Qt::white);
    paper.setColor(QPalette::Text, Qt::black);
    setPalette(paper);
    QWidget* shownPart = outer ? outer : this;
    auto update = [this, shownPart] {
        ApplyFont();
        ApplyCommon(this, shownPart, model_);
    };
    update();
    Rebuild();
    ConnectWhileAlive(this, model_.ViewChanged, update);
    ConnectWhileAlive(this, model_.TextAppended,
                      [this](std::string_view text, controls::Color color) { Append(text, color); });
    ConnectWhileAlive(this, model_.ContentReplaced, [this] { Rebuild(); });
    ConnectWhileAlive(this, model_.ParagraphsDropped, [this](int paragraphs) { Drop(paragraphs); });
}

void LogView::ApplyFont() {
    QFont wanted(QString::fromStdString(model_.FontName()));
    wanted.setPointSizeF(model_.FontSize());
    wanted.setWeight(QFont::Normal);
    if (font() != wanted) {
        setFont(wanted);
    }
}

void LogView::ScrollToEnd() {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void LogView::Append(std::string_view text, controls::Color color) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    const QTextCharFormat format = FormatOf(color);
    std::string_view rest = text;
    while (true) {
        // Example: "a\r\nb" inserts a, starts a block and inserts b. A text that ends in a line
        // break leaves an empty last block, which the next call continues.
        const size_t lineEnd = rest.find("\r\n");
        const std::string_view segment = rest.substr(0, lineEnd);
        if (!segment.empty()) {
            cursor.insertText(QString::fromUtf8(segment.data(), static_cast<int>(segment.size())), format);
        }
        if (lineEnd == std::string_view::npos) {
            break;
        }
        cursor.insertBlock();
        rest.remove_prefix(lineEnd + 2);
    }
    ScrollToEnd();
}

void LogView::Drop(int paragraphs) {
    if (paragraphs <= 0) {
        return;
    }
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::Start);
    // Each move goes to the start of the next block, so the selection covers whole paragraphs with
    // their breaks: dropping 2 of 5 makes the third the first. It needs one block more than it
    // removes.
    if (!cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, paragraphs)) {
        // Fewer blocks than the model dropped: the view went astray, draw it anew.
        Rebuild();
        return;
    }
    cursor.removeSelectedText();
}

void LogView::Rebuild() {
    ++rebuilds_;
    clear();
    QTextCursor cursor(document());
    const auto& paragraphs = model_.Paragraphs();
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        // clear() leaves one empty block, so only the second and later paragraphs need a new one.
        if (p > 0) {
            cursor.insertBlock();
        }
        for (const controls::TextRun& run : paragraphs[p].runs) {
            cursor.insertText(QString::fromStdString(run.text), FormatOf(run.color));
        }
    }
    ScrollToEnd();
}

}  // namespace tamix
