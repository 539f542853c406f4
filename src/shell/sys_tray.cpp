/*
 * Shows one notification-area icon and its pop-up menu through the platform tray, and turns tray
 * callbacks into events. A single icon record is kept for the life of the object: each setter
 * changes one field, sets the flag for that field and sends the record with Modify. Menu items
 * live in a vector that starts with one unused slot, and their index is what ShowMenu hands out
 * and TrayMenuChosen gets back. With a null tray the state is still kept but nothing is sent.
 */
#include "shell/sys_tray.h"

namespace tamix {

// The listener is set before the icon is added, so mouse messages have a receiver as soon as the
// icon exists; the destructor undoes the two steps in reverse.
frmSysTray::frmSysTray(platform::Tray* tray, int64_t ownIcon, std::string fileDescription) : tray_(tray) {
    record_.Flags = platform::kTrayFlagMessage | platform::kTrayFlagIcon | platform::kTrayFlagTip;
    record_.Icon = ownIcon;
    record_.Tip = fileDescription.substr(0, kToolTipChars);
    if (tray_) {
        tray_->SetListener(this);
        tray_->Add(record_);
    }
}

frmSysTray::~frmSysTray() {
    if (tray_) {
        tray_->Delete();
        tray_->SetListener(nullptr);
    }
}

std::string frmSysTray::ToolTip() const {
    // The stored field may carry a closing zero, so the text is cut there; without one, find
    // returns npos and the whole field is returned.
    return record_.Tip.substr(0, record_.Tip.find('\0'));
}

void frmSysTray::ToolTip(const std::string& text) {
    // A text over 63 characters never equals the stored field, so it is written every time, as the
    // record's own comparison does.
    if (record_.Tip == text) {
        return;
    }
    record_.Tip = text.substr(0, kToolTipChars);
    // Flags names the fields that Modify is to apply, so the icon is left alone here.
    record_.Flags = platform::kTrayFlagTip;
    if (tray_) {
        tray_->Modify(record_);
    }
}

void frmSysTray::IconHandle(int64_t handle) {
    if (handle == record_.Icon) {
        return;
    }
    record_.Icon = handle;
    record_.Flags = platform::kTrayFlagIcon;
    if (tray_) {
        tray_->Modify(record_);
    }
}

// The first call fills the slot that exists from construction and returns 0; the second call
// appends and returns 1.
int frmSysTray::AddMenuItem(const std::string& caption, const std::string& key, bool isDefault) {
    int index = 0;
    if (firstItemUsed_) {
        index = static_cast<int>(items_.size());
        items_.emplace_back();
    } else {
        firstItemUsed_ = true;
    }
    MenuItem& item = items_[index];
    item.Visible = true;
    item.Tag = key;
    item.Caption = caption;
    if (isDefault) {
        defaultIndex_ = index;
    }
    return index;
}

void frmSysTray::EnableMenuItem(int index, bool enabled) {
    if (ValidIndex(index)) {
        items_[index].Enabled = enabled;
    }
}

void frmSysTray::RemoveMenuItem(int index) {
    if (!ValidIndex(index)) {
        return;
    }
    // Slot 0 is not erased, so the list keeps at least one entry.
    if (index == 0) {
        items_[0].Caption.clear();
        return;
    }
    for (size_t i = index + 1; i < items_.size(); ++i) {
        items_[i - 1].Caption = items_[i].Caption;
        items_[i - 1].Tag = items_[i].Tag;
    }
    items_.pop_back();
}

void frmSysTray::DefaultMenuIndex(int index) {
    defaultIndex_ = ValidIndex(index) ? index : 0;
}

void frmSysTray::ShowMenu() {
    if (!tray_) {
        return;
    }
    // Windows closes a tray menu on a click elsewhere only if its owner is the foreground window,
    // so this comes before the pop-up.
    tray_->SetForeground();
    std::vector<platform::TrayMenuEntry> entries;
    entries.reserve(items_.size());
    for (const MenuItem& item : items_) {
        entries.push_back({item.Caption, item.Enabled, item.Visible});
    }
    tray_->PopupMenu(entries, defaultIndex_);
}

void frmSysTray::TrayMouse(platform::TrayMouseEvent event) {
    switch (event) {
        case platform::TrayMouseEvent::Move:
            SysTrayMouseMove();
            break;
        case platform::TrayMouseEvent::LeftDown:
            SysTrayMouseDown(1);
            break;
        case platform::TrayMouseEvent::LeftUp:
            SysTrayMouseUp(1);
            break;
        case platform::TrayMouseEvent::RightDown:
            SysTrayMouseDown(2);
            break;
        case platform::TrayMouseEvent::RightUp:
            SysTrayMouseUp(2);
            break;
        case platform::TrayMouseEvent::LeftDoubleClick:
            SysTrayDoubleClick(1);
            break;
        case platform::TrayMouseEvent::RightDoubleClick:
            SysTrayDoubleClick(2);
            break;
    }
}

void frmSysTray::TrayMenuChosen(int index) {
    if (ValidIndex(index)) {
        MenuClick(index, items_[index].Tag);
    }
}

}  // namespace tamix
