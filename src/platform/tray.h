#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Flags of a notification-icon record: which fields a call carries.
constexpr uint32_t kTrayFlagMessage = 1;
constexpr uint32_t kTrayFlagIcon = 2;
constexpr uint32_t kTrayFlagTip = 4;

// What the mouse did on the icon.
enum class TrayMouseEvent { Move, LeftDown, LeftUp, LeftDoubleClick, RightDown, RightUp, RightDoubleClick };

// Icon handles: 0 is the program's own icon; picture k of the lamp picture list has handle k + 1.
constexpr int64_t kTrayOwnIcon = 0;
constexpr int64_t TrayIconHandleOfPicture(int picture) {
    return picture + 1;
}
constexpr int TrayPictureOfIconHandle(int64_t handle) {
    return static_cast<int>(handle) - 1;
}

struct TrayIconData {
    uint32_t Flags = 0;
    int64_t Icon = 0;
    std::string Tip;  // at most 63 characters
};

struct TrayMenuEntry {
    std::string Caption;
    bool Enabled = true;
    bool Visible = true;
};

// What the icon tells its owner.
class TrayListener {
  public:
    virtual ~TrayListener() = default;
    virtual void TrayMouse(TrayMouseEvent event) = 0;
    virtual void TrayMenuChosen(int index) = 0;
};

// The desktop's notification area: one icon with a tool tip and a pop-up menu. Results of the
// calls are informative only; a failed call leaves the icon as it was.
class Tray {
  public:
    virtual ~Tray() = default;
    // False where the desktop has no notification area; the icon calls then change nothing.
    virtual bool Available() = 0;
    virtual void SetListener(TrayListener* listener) = 0;
    virtual bool Add(const TrayIconData& data) = 0;
    // Changes the fields named by data.Flags.
    virtual bool Modify(const TrayIconData& data) = 0;
    virtual bool Delete() = 0;
    // Brings the icon's owner to the foreground so that the menu closes on a click elsewhere.
    virtual void SetForeground() = 0;
    // Opens the menu at the mouse with the item defaultIndex in bold; a choice is reported through
    // TrayListener::TrayMenuChosen.
    virtual void PopupMenu(const std::vector<TrayMenuEntry>& items, int defaultIndex) = 0;
    // A desktop notification from the icon; false where there is none to show it.
    virtual bool ShowMessage(const std::string& title, const std::string& text) {
        (void)title;
        (void)text;
        return false;
    }
};

}  // namespace platform
