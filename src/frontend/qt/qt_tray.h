#pragma once
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <memory>

#include "platform/tray.h"

class QMenu;

namespace tamix {

// The notification-area icon on QSystemTrayIcon. Icon handles are lamp picture numbers + 1
// (platform/tray.h); the program's own icon is the three grey lamps.
class QtTray : public QObject, public platform::Tray {
    Q_OBJECT
  public:
    explicit QtTray(QObject* parent = nullptr);
    ~QtTray() override;

    // The window brought to the foreground before the menu opens.
    void SetOwner(QWidget* owner) { owner_ = owner; }

    bool Available() override;
    void SetListener(platform::TrayListener* listener) override { listener_ = listener; }
    bool Add(const platform::TrayIconData& data) override;
    bool Modify(const platform::TrayIconData& data) override;
    bool Delete() override;
    void SetForeground() override;
    void PopupMenu(const std::vector<platform::TrayMenuEntry>& items, int defaultIndex) override;

    // For tests: the icon shown, nullptr while none is added.
    QSystemTrayIcon* Icon() const { return icon_.get(); }
    QMenu* Menu() const { return menu_.get(); }

  private:
    void OnActivated(QSystemTrayIcon::ActivationReason reason);
    void Apply(const platform::TrayIconData& data);

    platform::TrayListener* listener_ = nullptr;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QMenu> menu_;
    QPointer<QWidget> owner_;
};

}  // namespace tamix
