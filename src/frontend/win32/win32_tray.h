#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "frontend/win32/win32_api.h"
#include "platform/tray.h"

namespace tamix::win32 {

// The launcher's word for server i's state ("Running", "Frozen", ...), as the status command and the
// window say it.
using StateWords = std::function<std::string(int server)>;

// The model's tool tip followed by one line per server with its state's word, e.g.
// "[S] - Tamix Launcher\nLogin: Running\nChar: Stopped\nMap: Frozen"; the tip alone without words.
std::string TrayToolTip(const std::string& tip, const StateWords& words);

// The notification-area icon on Shell_NotifyIconW, with a hidden window of its own for the icon's
// messages (it exists before the main window and outlives it). Icon handles are lamp picture
// numbers + 1 (platform/tray.h); until the first picture it shows the launcher's own icon. When
// Explorer starts again ("TaskbarCreated") the icon is added again as it was.
class Win32Tray : public platform::Tray {
  public:
    Win32Tray();
    ~Win32Tray() override;
    Win32Tray(const Win32Tray&) = delete;
    Win32Tray& operator=(const Win32Tray&) = delete;

    // The window brought to the foreground before the menu opens (else the tray's own).
    void SetOwner(HWND owner) { owner_ = owner; }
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

    // For tests: the window that gets the icon's messages, whether the icon is added, its tip.
    HWND MessageWindow() const { return hwnd_; }
    bool Added() const { return added_; }
    std::wstring ShownTip() const { return shownTip_; }
    int Picture() const { return picture_; }
    // The menu entries a test chooses from instead of the mouse (-1: none); the next PopupMenu
    // reports this index without opening the menu.
    void ChooseNextMenuEntry(int index) { scriptedChoice_ = index; }
    const std::vector<platform::TrayMenuEntry>& LastMenu() const { return lastMenu_; }

  private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    NOTIFYICONDATAW Record(UINT flags);
    void Apply(const platform::TrayIconData& data);

    HWND hwnd_ = nullptr;
    HWND owner_ = nullptr;
    UINT taskbarCreated_ = 0;
    platform::TrayListener* listener_ = nullptr;
    bool added_ = false;
    std::string tip_;
    std::wstring shownTip_;
    int picture_ = -1;
    StateWords words_;
    int scriptedChoice_ = -2;
    std::vector<platform::TrayMenuEntry> lastMenu_;
};

}  // namespace tamix::win32
