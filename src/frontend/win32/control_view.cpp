#include "frontend/win32/control_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/win32/system/wide_text.h"

namespace tamix::win32 {

namespace {

char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiAlnum(char c) {
    return IsAsciiLetter(c) || (c >= '0' && c <= '9');
}

// Where the mnemonic of letter goes in caption: a word's first letter first; npos when nowhere.
size_t MnemonicPosition(const std::string& caption, char letter) {
    for (size_t i = 0; i < caption.size(); ++i) {
        if ((i == 0 || !IsAsciiAlnum(caption[i - 1])) && Upper(caption[i]) == letter) {
            return i;
        }
    }
    for (size_t i = 0; i < caption.size(); ++i) {
        if (Upper(caption[i]) == letter) {
            return i;
        }
    }
    return std::string::npos;
}

}  // namespace

char PickLetter(const std::string& caption, std::string& taken) {
    auto free = [&taken](char c) {
        const char letter = IsAsciiLetter(c) ? Upper(c) : 0;
        return letter != 0 && taken.find(letter) == std::string::npos ? letter : 0;
    };
    for (size_t i = 0; i < caption.size(); ++i) {
        if (i == 0 || !IsAsciiAlnum(caption[i - 1])) {
            if (const char letter = free(caption[i])) {
                taken += letter;
                return letter;
            }
        }
    }
    for (const char c : caption) {
        if (const char letter = free(c)) {
            taken += letter;
            return letter;
        }
    }
    return 0;
}

std::wstring WithMnemonic(const std::string& caption, char letter) {
    const size_t at = letter ? MnemonicPosition(caption, letter) : std::string::npos;
    std::string shown;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (i == at) {
            shown += '&';
        }
        if (caption[i] == '&') {
            shown += '&';
        }
        shown += caption[i];
    }
    return base::Widen(shown);
}

std::string WithoutMnemonic(const std::string& shown) {
    std::string text;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '&' && i + 1 < shown.size()) {
            ++i;
        }
        text += shown[i];
    }
    return text;
}

controls::Color TextOn(controls::Color background) {
    auto linear = [](uint8_t channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double luminance =
        0.2126 * linear(background.r) + 0.7152 * linear(background.g) + 0.0722 * linear(background.b);
    return (luminance + 0.05) * (luminance + 0.05) >= 0.05 * 1.05 ? controls::colors::Black
                                                                  : controls::colors::White;
}

Size TextSize(HDC dc, const std::wstring& text) {
    RECT box{0, 0, 0, 0};
    const std::wstring measured = text.empty() ? L" " : text;
    ::DrawTextW(dc, measured.c_str(), static_cast<int>(measured.size()), &box, DT_CALCRECT | DT_NOPREFIX);
    return {box.right - box.left, box.bottom - box.top};
}

ControlView::ControlView(controls::Control& model, ViewHost& host, const ViewContext& context)
    : model_(model), host_(host), context_(context) {}

ControlView::~ControlView() {
    connections_.clear();
    for (HWND window : {hwnd_, caption_}) {
        if (window) {
            host_.RemoveToolTip(window);
            ::RemovePropW(window, L"TamixView");
            ::DestroyWindow(window);
        }
    }
}

void ControlView::Build() {
    tab_ = model_.Place().tab;
    HWND page = host_.PageFor(tab_);
    SyncCaption();
    hwnd_ = Make(page, host_.NextId());
    if (!hwnd_) {
        return;
    }
    ::SetPropW(hwnd_, L"TamixView", this);
    ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(host_.Font()), FALSE);
    Refresh();
    Keep(model_.ViewChanged.Connect([this] { Refresh(); }));
}

void ControlView::AttachTrailer(HWND trailer) {
    trailer_ = trailer;
    if (trailer_ && hwnd_) {
        ::ShowWindow(trailer_, model_.Visible() ? SW_SHOWNA : SW_HIDE);
    }
}

void ControlView::SyncCaption() {
    const std::string& label = model_.Place().label;
    if (label.empty()) {
        if (caption_) {
            ::DestroyWindow(caption_);
            caption_ = nullptr;
        }
        return;
    }
    if (!caption_) {
        // Before the control in the tab order: a label's mnemonic reaches the control after it.
        caption_ = ::CreateWindowExW(0, WC_STATICW, L"", WS_CHILD | SS_LEFT | SS_CENTERIMAGE, 0, 0, 0, 0,
                                     host_.PageFor(tab_), nullptr, nullptr, nullptr);
        ::SendMessageW(caption_, WM_SETFONT, reinterpret_cast<WPARAM>(host_.Font()), FALSE);
        if (hwnd_) {
            ::SetWindowPos(caption_,
                           ::GetWindow(hwnd_, GW_HWNDPREV) ? ::GetWindow(hwnd_, GW_HWNDPREV) : HWND_TOP, 0, 0,
                           0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
    SetWindowTextIfDifferent(caption_, WithMnemonic(label, captionMnemonic_));
}

void ControlView::SyncParent() {
    tab_ = model_.Place().tab;
    HWND page = host_.PageFor(tab_);
    for (HWND window : {caption_, hwnd_, trailer_}) {
        if (window && ::GetParent(window) != page) {
            ::SetParent(window, page);
        }
    }
}

void ControlView::Refresh() {
    if (!hwnd_) {
        return;
    }
    SyncParent();
    SyncCaption();
    Update();
    const bool enabled = model_.Enabled();
    if ((::IsWindowEnabled(hwnd_) != FALSE) != enabled) {
        ::EnableWindow(hwnd_, enabled);
    }
    if (model_.ToolTip() != tip_) {
        tip_ = model_.ToolTip();
        host_.SetToolTip(hwnd_, tip_);
    }
    const bool shown = (::GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0;
    if (shown != model_.Visible()) {
        const int show = model_.Visible() ? SW_SHOWNA : SW_HIDE;
        for (HWND window : {caption_, hwnd_, trailer_}) {
            if (window) {
                ::ShowWindow(window, show);
            }
        }
    } else if (caption_ && model_.Visible() && !::IsWindowVisible(caption_)) {
        ::ShowWindow(caption_, SW_SHOWNA);
    }
    host_.LayoutChanged();
}

void ControlView::Mnemonic(char letter) {
    mnemonic_ = letter;
    Refresh();
}

void ControlView::CaptionMnemonic(char letter) {
    captionMnemonic_ = letter;
    Refresh();
}

std::wstring ControlView::Shown(const std::string& caption) const {
    return WithMnemonic(caption, mnemonic_);
}

int ControlView::TrailerWidth(HDC dc) const {
    if (!trailer_) {
        return 0;
    }
    // Wide enough for the longest word, so the row does not jump as the state changes.
    return std::max(TextSize(dc, L"Starting").width, TextSize(dc, base::Widen(WindowText(trailer_))).width) +
           Scaled(4, Dpi());
}

void ControlView::Place(const Box& cell, int captionWidth, int gap, HDWP& defer) {
    int left = cell.left;
    int width = cell.width;
    auto put = [&defer](HWND window, int x, int y, int w, int h) {
        RECT now{};
        ::GetWindowRect(window, &now);
        POINT corner{now.left, now.top};
        ::ScreenToClient(::GetParent(window), &corner);
        if (corner.x == x && corner.y == y && now.right - now.left == w && now.bottom - now.top == h) {
            return;
        }
        if (defer) {
            defer = ::DeferWindowPos(defer, window, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        } else {
            ::SetWindowPos(window, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    };
    if (caption_) {
        put(caption_, left, cell.top, captionWidth, cell.height);
        left += captionWidth + gap;
        width -= captionWidth + gap;
    }
    HDC dc = ::GetDC(hwnd_);
    HGDIOBJ old = ::SelectObject(dc, Host().Font());
    const Size least = Least(dc);
    const int trailerWidth = TrailerWidth(dc);
    ::SelectObject(dc, old);
    ::ReleaseDC(hwnd_, dc);
    int own = FillsWidth() ? width - (trailer_ ? trailerWidth + gap : 0) : least.width;
    own = std::max(own, std::min(least.width, width));
    const int height = GrowsHeight() ? cell.height : std::min(least.height, cell.height);
    const int top = cell.top + (cell.height - height) / 2;
    put(hwnd_, left, top, own, height + DropHeight());
    if (trailer_) {
        put(trailer_, left + own + gap, cell.top, std::max(0, trailerWidth), cell.height);
    }
}

}  // namespace tamix::win32
