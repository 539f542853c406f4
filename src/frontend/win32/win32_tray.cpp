#include "frontend/win32/win32_tray.h"

#include <array>

#include "core/component.h"
#include "frontend/win32/lamp_icons.h"
#include "frontend/win32/message_loop.h"
#include "platform/win32/system/wide_text.h"

namespace tamix::win32 {

namespace {

constexpr wchar_t kTrayClass[] = L"TamixLauncherTray";
constexpr UINT kIconMessage = WM_APP + 10;
constexpr UINT kIconId = 1;

}  // namespace

std::string TrayToolTip(const std::string& tip, const StateWords& words) {
    static constexpr std::array<const char*, kComponentCount> kNames{"Login", "Char", "Map"};
    std::string text = tip;
    if (!words) {
        return text;
    }
    for (int i = 0; i < kComponentCount; ++i) {
        text += std::string("\n") + kNames[static_cast<size_t>(i)] + ": " + words(i);
    }
    return text;
}

Win32Tray::Win32Tray() {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    static bool registered = false;
    if (!registered) {
        registered = true;
        WNDCLASSEXW tray{};
        tray.cbSize = sizeof(tray);
        tray.lpfnWndProc = &Win32Tray::WindowProc;
        tray.hInstance = instance;
        tray.lpszClassName = kTrayClass;
        ::RegisterClassExW(&tray);
    }
    // A top-level window that is never shown: message-only windows do not get the broadcast of
    // Explorer's start.
    hwnd_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, kTrayClass, L"Tamix Launcher tray", WS_POPUP, 0, 0, 0, 0,
                              nullptr, nullptr, instance, nullptr);
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");
}

Win32Tray::~Win32Tray() {
    Delete();
    if (hwnd_) {
        ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        ::DestroyWindow(hwnd_);
    }
}

bool Win32Tray::Available() {
    return ::FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr;
}

NOTIFYICONDATAW Win32Tray::Record(UINT flags) {
    NOTIFYICONDATAW record{};
    record.cbSize = sizeof(record);
    record.hWnd = hwnd_;
    record.uID = kIconId;
    record.uFlags = flags;
    record.uCallbackMessage = kIconMessage;
    // The notification area's icons are small icons at the monitor's dpi.
    const int size = MetricForDpi(SM_CXSMICON, DpiOf(nullptr));
    record.hIcon = picture_ < 0 ? LauncherIcon(size) : LampIcon(picture_, size);
    ::lstrcpynW(record.szTip, shownTip_.c_str(), static_cast<int>(std::size(record.szTip)));
    return record;
}

void Win32Tray::Apply(const platform::TrayIconData& data) {
    if (data.Flags & platform::kTrayFlagIcon) {
        picture_ = platform::TrayPictureOfIconHandle(data.Icon);
    }
    if (data.Flags & platform::kTrayFlagTip) {
        tip_ = data.Tip;
    }
    // The states in words too: the lamps alone say nothing to a colour-blind operator.
    shownTip_ = base::Widen(TrayToolTip(tip_, words_));
}

bool Win32Tray::Add(const platform::TrayIconData& data) {
    if (added_) {
        return false;
    }
    Apply(data);
    NOTIFYICONDATAW record = Record(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    added_ = ::Shell_NotifyIconW(NIM_ADD, &record) != FALSE;
    return added_;
}

bool Win32Tray::Modify(const platform::TrayIconData& data) {
    if (!added_) {
        return false;
    }
    Apply(data);
    NOTIFYICONDATAW record = Record(NIF_ICON | NIF_TIP);
    return ::Shell_NotifyIconW(NIM_MODIFY, &record) != FALSE;
}

bool Win32Tray::Delete() {
    if (!added_) {
        return false;
    }
    added_ = false;
    NOTIFYICONDATAW record = Record(0);
    return ::Shell_NotifyIconW(NIM_DELETE, &record) != FALSE;
}

void Win32Tray::StatesChanged() {
    if (!added_) {
        return;
    }
    const std::wstring tip = base::Widen(TrayToolTip(tip_, words_));
    if (tip == shownTip_) {
        return;
    }
    shownTip_ = tip;
    NOTIFYICONDATAW record = Record(NIF_TIP);
    ::Shell_NotifyIconW(NIM_MODIFY, &record);
}

void Win32Tray::SetForeground() {
    ::SetForegroundWindow(owner_ && ::IsWindowVisible(owner_) ? owner_ : hwnd_);
}

void Win32Tray::PopupMenu(const std::vector<platform::TrayMenuEntry>& items, int defaultIndex) {
    int chosen = -1;
    lastMenu_ = items;
    if (scriptedChoice_ != -2) {
        chosen = scriptedChoice_;
        scriptedChoice_ = -2;
    } else {
        HMENU menu = ::CreatePopupMenu();
        for (size_t i = 0; i < items.size(); ++i) {
            const platform::TrayMenuEntry& entry = items[i];
            if (!entry.Visible) {
                continue;
            }
            const std::wstring caption = base::Widen(entry.Caption);
            ::AppendMenuW(menu, MF_STRING | (entry.Enabled ? MF_ENABLED : MF_GRAYED), i + 1, caption.c_str());
        }
        if (defaultIndex >= 0) {
            ::SetMenuDefaultItem(menu, static_cast<UINT>(defaultIndex + 1), FALSE);
        }
        POINT at{};
        ::GetCursorPos(&at);
        // The menu closes on a click elsewhere only when its window is in the foreground.
        ::SetForegroundWindow(hwnd_);
        {
            ModalService keepServing;
            chosen = static_cast<int>(::TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                                         at.x, at.y, hwnd_, nullptr)) -
                     1;
        }
        ::PostMessageW(hwnd_, WM_NULL, 0, 0);
        ::DestroyMenu(menu);
    }
    if (chosen >= 0 && chosen < static_cast<int>(items.size()) && listener_) {
        listener_->TrayMenuChosen(chosen);
    }
}

LRESULT CALLBACK Win32Tray::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Win32Tray*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return self ? self->Handle(message, wParam, lParam) : ::DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT Win32Tray::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        // Explorer started again and knows no icon: the same one goes back.
        // A notification area that still knows it (the broadcast without a restart) takes it as a
        // change.
        if (added_) {
            NOTIFYICONDATAW record = Record(NIF_MESSAGE | NIF_ICON | NIF_TIP);
            added_ = ::Shell_NotifyIconW(NIM_ADD, &record) != FALSE ||
                     ::Shell_NotifyIconW(NIM_MODIFY, &record) != FALSE;
        }
        return 0;
    }
    if (message == kIconMessage) {
        using platform::TrayMouseEvent;
        if (!listener_) {
            return 0;
        }
        switch (LOWORD(lParam)) {
            case WM_MOUSEMOVE:
                listener_->TrayMouse(TrayMouseEvent::Move);
                break;
            case WM_LBUTTONDOWN:
                listener_->TrayMouse(TrayMouseEvent::LeftDown);
                break;
            case WM_LBUTTONUP:
                listener_->TrayMouse(TrayMouseEvent::LeftUp);
                break;
            case WM_LBUTTONDBLCLK:
                listener_->TrayMouse(TrayMouseEvent::LeftDoubleClick);
                break;
            case WM_RBUTTONDOWN:
                listener_->TrayMouse(TrayMouseEvent::RightDown);
                break;
            case WM_RBUTTONUP:
                listener_->TrayMouse(TrayMouseEvent::RightUp);
                break;
            case WM_RBUTTONDBLCLK:
                listener_->TrayMouse(TrayMouseEvent::RightDoubleClick);
                break;
            default:
                break;
        }
        return 0;
    }
    return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace tamix::win32
