#include "frontend/qt/qt_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

#include "frontend/qt/lamp_pictures.h"

namespace tamix {

namespace {

QMessageBox::Icon ToQtIcon(platform::MsgIcon icon) {
    switch (icon) {
        case platform::MsgIcon::Critical:
            return QMessageBox::Critical;
        case platform::MsgIcon::Exclamation:
        case platform::MsgIcon::Warning:
            return QMessageBox::Warning;
        case platform::MsgIcon::Question:
            return QMessageBox::Question;
        case platform::MsgIcon::Information:
            return QMessageBox::Information;
        case platform::MsgIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonChoice {
    QMessageBox::StandardButton button;
    platform::MsgAnswer answer;
};

// The order is part of the contract, because defaultButton indexes this list: for YesNoCancel, 2
// is Cancel. The list is never empty, so index 0 always exists.
std::vector<ButtonChoice> ButtonsOf(platform::MsgButtons buttons) {
    using platform::MsgAnswer;
    switch (buttons) {
        case platform::MsgButtons::Ok:
            return {{QMessageBox::Ok, MsgAnswer::Ok}};
        case platform::MsgButtons::OkCancel:
            return {{QMessageBox::Ok, MsgAnswer::Ok}, {QMessageBox::Cancel, MsgAnswer::Cancel}};
        case platform::MsgButtons::YesNo:
            return {{QMessageBox::Yes, MsgAnswer::Yes}, {QMessageBox::No, MsgAnswer::No}};
        case platform::MsgButtons::YesNoCancel:
            return {{QMessageBox::Yes, MsgAnswer::Yes},
                    {QMessageBox::No, MsgAnswer::No},
                    {QMessageBox::Cancel, MsgAnswer::Cancel}};
    }
    return {{QMessageBox::Ok, MsgAnswer::Ok}};
}

// What closing the box without a button means: Cancel where there is one, else the default.
platform::MsgAnswer EscapeAnswer(const std::vector<ButtonChoice>& choices, int defaultButton) {
    for (const ButtonChoice& c : choices) {
        if (c.answer == platform::MsgAnswer::Cancel) {
            return c.answer;
        }
    }
    // Indexes without a check, so the caller must have brought defaultButton into range. YesNo
    // with defaultButton 1 gives No here.
    return choices[defaultButton].answer;
}

}  // namespace

platform::MsgAnswer QtDialogs::MsgBox(const std::string& text, platform::MsgIcon icon,
                                      platform::MsgButtons buttons, int defaultButton,
                                      const std::string& title) {
    const std::vector<ButtonChoice> choices = ButtonsOf(buttons);
    if (defaultButton < 0 || defaultButton >= static_cast<int>(choices.size())) {
        defaultButton = 0;
    }
    QMessageBox box(ToQtIcon(icon), QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::NoButton, parent_ && parent_->isVisible() ? parent_.data() : nullptr);
    box.setObjectName("launcherMessageBox");
    // A server name or a path is text, never markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowIcon(LauncherIcon());
    for (const ButtonChoice& c : choices) {
        QPushButton* button = box.addButton(c.button);
        if (&c - choices.data() == defaultButton) {
            box.setDefaultButton(button);
        }
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const ButtonChoice& c : choices) {
        if (clicked && clicked == box.button(c.button)) {
            return c.answer;
        }
    }
    return EscapeAnswer(choices, defaultButton);
}

QString QtFileFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    // Captions and patterns come in pairs; a last part without a partner is dropped, so "A|*.a|B"
    // gives "A (*.a)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // Qt separates patterns by spaces: "*.exe;*.com" becomes "*.exe *.com".
        patterns.replace(';', ' ');
        out << parts[i] + " (" + patterns + ")";
    }
    return out.join(";;");
}

std::string QtDialogs::OpenFile(const std::string& title, const std::string& filter,
                                const std::string& initialFolder) {
    const QString path = QFileDialog::getOpenFileName(
        parent_, QString::fromStdString(title), QString::fromStdString(initialFolder), QtFileFilter(filter));
    // A cancelled dialog yields an empty string.
    return path.toStdString();
}

}  // namespace tamix
