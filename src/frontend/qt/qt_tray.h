#pragma once
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "platform/tray.h"

class QMenu;

namespace tamix {

// The launcher's word for server i's state ("Running", "Frozen", ...), as the status command and the
// window say it.
using StateWords = std::function<std::string(int server)>;

// The model's tool tip followed by one line per server with its state's word, e.g.
// "[S] - Tamix Launcher\nLogin: Running\nChar: Stopped\nMap: Frozen"; the tip alone without words.
QString TrayToolTip(const std::string& tip, const StateWords& words);

// The notification-area icon on QSystemTrayIcon. Icon handles are lamp picture numbers + 1
// (platform/tray.h); until the first picture it shows the launcher's own icon.
class QtTray : public QObject, public platform::Tray {
    Q_OBJECT
  public:
    explicit QtTray(QObject* parent = nullptr);
    ~QtTray() override;

    // The window brought to the foreground before the menu opens.
    void SetOwner(QWidget* owner) { owner_ = owner; }
    // Where the tool tip's words come from; call StatesChanged when they do.
    void SetStateWords(StateWords words) { words_ = std::move(words); }
    void StatesChanged();

    bool Available() override;
    void SetListener(platform::TrayListener* listener) override { listener_ = listener; }
    bool Add(const platform::TrayIconData& data) override;
    bool Modify(const platform::TrayIconData& data) override;
    bool Delete() override;
    void SetForeground() override;
    void PopupMenu(const std::vector<platform::TrayMenuEntry>& items, int defaultIndex) override;
    bool ShowMessage(const std::string& title, const std::string& text) override;

    // For tests: the icon shown, nullptr while none is added.
    QSystemTrayIcon* Icon() const { return icon_.get(); }
    QMenu* Menu() const { return menu_.get(); }

  private:
    void OnActivated(QSystemTrayIcon::ActivationReason reason);
    void Apply(const platform::TrayIconData& data);

    platform::TrayListener* listener_ = nullptr;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QMenu> menu_;
    std::string tip_;
    int picture_ = -1;
    StateWords words_;
    QPointer<QWidget> owner_;
};

}  // namespace tamix
