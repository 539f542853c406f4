#include "frontend/qt/qt_tray.h"

#include <QCursor>
#include <QMenu>
#include <QTextDocument>
#include <QWidget>
#include <array>

#include "frontend/qt/lamp_pictures.h"
#include "shell/status_light.h"

namespace tamix {

QtTray::QtTray(QObject* parent) : QObject(parent) {}

QtTray::~QtTray() = default;

bool QtTray::Available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QString TrayToolTip(const std::string& tip, const StateWords& words) {
    static constexpr std::array<const char*, kComponentCount> kNames{"Login", "Char", "Map"};
    QString text = QString::fromStdString(tip);
    if (!words) {
        return text;
    }
    for (int i = 0; i < kComponentCount; ++i) {
        text += QString("\n%1: %2").arg(kNames[i], QString::fromStdString(words(i)));
    }
    return text;
}

namespace {

// A tool tip that looks like markup (a server name "<b>...") is shown as the text it is.
QString PlainToolTip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

}  // namespace

void QtTray::StatesChanged() {
    if (!icon_) {
        return;
    }
    const QString tip = PlainToolTip(TrayToolTip(tip_, words_));
    if (icon_->toolTip() != tip) {
        icon_->setToolTip(tip);
    }
}

void QtTray::Apply(const platform::TrayIconData& data) {
    if (data.Flags & platform::kTrayFlagIcon) {
        picture_ = platform::TrayPictureOfIconHandle(data.Icon);
        // No picture yet: the launcher's own icon.
        icon_->setIcon(picture_ < 0 ? LauncherIcon() : LampIcon(picture_));
    }
    if (data.Flags & platform::kTrayFlagTip) {
        tip_ = data.Tip;
    }
    // The states in words too: the lamps alone say nothing to a colour-blind operator.
    StatesChanged();
}

bool QtTray::Add(const platform::TrayIconData& data) {
    if (icon_) {
        return false;
    }
    icon_ = std::make_unique<QSystemTrayIcon>();
    // The picture and tool tip are set before show(), so the icon does not appear blank first.
    Apply(data);
    connect(icon_.get(), &QSystemTrayIcon::activated, this, &QtTray::OnActivated);
    icon_->show();
    // False here means there is no tray at present, yet icon_ stays set: Modify still works, and
    // another Add is refused until Delete.
    return Available();
}

bool QtTray::Modify(const platform::TrayIconData& data) {
    if (!icon_) {
        return false;
    }
    Apply(data);
    return true;
}

bool QtTray::Delete() {
    if (!icon_) {
        return false;
    }
    icon_->hide();
    icon_.reset();
    return true;
}

void QtTray::SetForeground() {
    if (owner_ && owner_->isVisible()) {
        owner_->activateWindow();
    }
}

void QtTray::OnActivated(QSystemTrayIcon::ActivationReason reason) {
    if (!listener_) {
        return;
    }
    // Qt reports clicks, not raw button messages; each becomes the message the icon's owner expects.
    switch (reason) {
        case QSystemTrayIcon::DoubleClick:
            listener_->TrayMouse(platform::TrayMouseEvent::LeftDoubleClick);
            break;
        case QSystemTrayIcon::Context:
            listener_->TrayMouse(platform::TrayMouseEvent::RightDown);
            listener_->TrayMouse(platform::TrayMouseEvent::RightUp);
            break;
        case QSystemTrayIcon::Trigger:
            listener_->TrayMouse(platform::TrayMouseEvent::LeftDown);
            listener_->TrayMouse(platform::TrayMouseEvent::LeftUp);
            break;
        case QSystemTrayIcon::MiddleClick:
        case QSystemTrayIcon::Unknown:
            break;
    }
}

void QtTray::PopupMenu(const std::vector<platform::TrayMenuEntry>& items, int defaultIndex) {
    // The old menu may be the one whose action is being handled.
    if (menu_) {
        // release() comes before the assignment below, which would otherwise destroy the old menu
        // at once; deleteLater() waits for the event loop.
        menu_.release()->deleteLater();
    }
    menu_ = std::make_unique<QMenu>();
    menu_->setObjectName("trayMenu");
    for (size_t i = 0; i < items.size(); ++i) {
        const platform::TrayMenuEntry& entry = items[i];
        QAction* action = menu_->addAction(QString::fromStdString(entry.Caption));
        action->setEnabled(entry.Enabled);
        action->setVisible(entry.Visible);
        // An index outside the list, such as -1, leaves the menu without a bold default entry.
        if (static_cast<int>(i) == defaultIndex) {
            QFont font = action->font();
            font.setBold(true);
            action->setFont(font);
            menu_->setDefaultAction(action);
        }
        // The position counts hidden and disabled entries too, so it matches the caller's list. It
        // is captured by value because the action fires after this loop has ended.
        const int index = static_cast<int>(i);
        connect(action, &QAction::triggered, this, [this, index] {
            if (listener_) {
                listener_->TrayMenuChosen(index);
            }
        });
    }
    // popup() returns without waiting for a choice, so menu_ has to keep the menu alive after this
    // method returns.
    menu_->popup(QCursor::pos());
}

bool QtTray::ShowMessage(const std::string& title, const std::string& text) {
    if (!icon_ || !QSystemTrayIcon::supportsMessages()) {
        return false;
    }
    icon_->showMessage(QString::fromStdString(title), QString::fromStdString(text), QSystemTrayIcon::Warning);
    return true;
}

}  // namespace tamix
