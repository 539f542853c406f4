/*
 * Records the icon calls and keeps the icon's resulting state, while Mouse and Choose send the
 * operator's actions back to the registered listener.
 */
#include "support/fake_tray.h"

namespace tamix::testing {

bool FakeTray::Add(const platform::TrayIconData& data) {
    Adds.push_back(data);
    Icon = data;
    Shown = true;
    return true;
}

bool FakeTray::Modify(const platform::TrayIconData& data) {
    Modifies.push_back(data);
    // A field whose flag is not set keeps its earlier value.
    if (data.Flags & platform::kTrayFlagIcon) {
        Icon.Icon = data.Icon;
    }
    if (data.Flags & platform::kTrayFlagTip) {
        Icon.Tip = data.Tip;
    }
    // False before Add or after Delete, though the call was still recorded and applied.
    return Shown;
}

bool FakeTray::Delete() {
    ++Deletes;
    const bool was = Shown;
    Shown = false;
    return was;
}

void FakeTray::PopupMenu(const std::vector<platform::TrayMenuEntry>& items, int defaultIndex) {
    Popups.push_back({items, defaultIndex});
}

void FakeTray::Mouse(platform::TrayMouseEvent message) {
    if (Listener) {
        Listener->TrayMouse(message);
    }
}

void FakeTray::Choose(int index) {
    if (Listener) {
        Listener->TrayMenuChosen(index);
    }
}

}  // namespace tamix::testing
