#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "controls/event.h"
#include "platform/tray.h"

namespace tamix {

// The notification-area icon with its pop-up menu. Creating it adds the icon; destroying it
// (the hidden window's unload) removes the icon again.
class frmSysTray : private platform::TrayListener {
  public:
    // The tool tip field holds 63 characters and its closing zero.
    static constexpr size_t kToolTipChars = 63;

    // tray may be nullptr: the object then keeps its state without showing anything.
    frmSysTray(platform::Tray* tray, int64_t ownIcon, std::string fileDescription);
    ~frmSysTray() override;
    frmSysTray(const frmSysTray&) = delete;
    frmSysTray& operator=(const frmSysTray&) = delete;

    std::string ToolTip() const;
    void ToolTip(const std::string& text);
    int64_t IconHandle() const { return record_.Icon; }
    void IconHandle(int64_t handle);

    int AddMenuItem(const std::string& caption, const std::string& key = "", bool isDefault = false);
    void EnableMenuItem(int index, bool enabled);
    void RemoveMenuItem(int index);
    int DefaultMenuIndex() const { return defaultIndex_; }
    void DefaultMenuIndex(int index);
    void ShowMenu();

    // Button: 1 left, 2 right.
    controls::Event<int> SysTrayMouseDown;
    controls::Event<int> SysTrayMouseUp;
    controls::Event<> SysTrayMouseMove;
    controls::Event<int> SysTrayDoubleClick;
    controls::Event<int, std::string> MenuClick;

    struct MenuItem {
        std::string Caption;
        std::string Tag;
        bool Enabled = true;
        bool Visible = false;
    };
    const std::vector<MenuItem>& MenuItems() const { return items_; }

  private:
    bool ValidIndex(int index) const { return index >= 0 && index < static_cast<int>(items_.size()); }
    void TrayMouse(platform::TrayMouseEvent event) override;
    void TrayMenuChosen(int index) override;

    platform::Tray* tray_;
    platform::TrayIconData record_;
    std::vector<MenuItem> items_{MenuItem{}};
    bool firstItemUsed_ = false;
    int defaultIndex_ = 0;
};

}  // namespace tamix
