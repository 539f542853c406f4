#pragma once
#include <string>
#include <vector>

#include "platform/tray.h"

namespace tamix::testing {

// A notification area that records every icon call; tests raise mouse messages and menu choices.
class FakeTray : public platform::Tray {
  public:
    bool Available() override { return HasNotificationArea; }
    void SetListener(platform::TrayListener* listener) override { Listener = listener; }
    bool Add(const platform::TrayIconData& data) override;
    bool Modify(const platform::TrayIconData& data) override;
    bool Delete() override;
    void SetForeground() override { ++ForegroundCalls; }
    void PopupMenu(const std::vector<platform::TrayMenuEntry>& items, int defaultIndex) override;
    bool ShowMessage(const std::string& title, const std::string& text) override {
        Messages.push_back(title + ": " + text);
        return HasNotificationArea;
    }

    // What the operator does to the icon.
    void Mouse(platform::TrayMouseEvent event);
    void Choose(int index);

    bool HasNotificationArea = true;
    platform::TrayListener* Listener = nullptr;
    bool Shown = false;           // between Add and Delete
    platform::TrayIconData Icon;  // the icon as the calls left it
    std::vector<platform::TrayIconData> Adds, Modifies;
    int Deletes = 0;
    int ForegroundCalls = 0;
    struct Popup {
        std::vector<platform::TrayMenuEntry> Items;
        int DefaultIndex;
    };
    std::vector<Popup> Popups;
    std::vector<std::string> Messages;  // desktop notifications, "title: text"
};

}  // namespace tamix::testing
