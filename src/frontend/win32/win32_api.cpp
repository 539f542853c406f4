#include "frontend/win32/win32_api.h"

#include <vector>

#include "platform/win32/system/wide_text.h"

namespace tamix::win32 {

namespace {

int SystemDpi() {
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) {
        ::ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? dpi : 96;
}

// Windows 10's per-monitor calls, looked up at run time: the build targets Windows 7.
template <class F>
F User32Function(const char* name) {
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(user32, name))) : nullptr;
}

}  // namespace

std::string WindowText(HWND hwnd) {
    const int length = ::GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return base::Narrow(text);
}

void SetWindowTextIfDifferent(HWND hwnd, const std::wstring& text) {
    const int length = ::GetWindowTextLengthW(hwnd);
    std::wstring now(static_cast<size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(hwnd, now.data(), length + 1);
    now.resize(static_cast<size_t>(got > 0 ? got : 0));
    if (now != text) {
        ::SetWindowTextW(hwnd, text.c_str());
    }
}

void SetWindowTextIfDifferent(HWND hwnd, std::string_view utf8) {
    SetWindowTextIfDifferent(hwnd, base::Widen(utf8));
}

int DpiOf(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (getDpiForWindow && hwnd) {
        const UINT dpi = getDpiForWindow(hwnd);
        if (dpi > 0) {
            return static_cast<int>(dpi);
        }
    }
    static const int system = SystemDpi();
    return system;
}

int MetricForDpi(int index, int dpi) {
    using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
    static const auto forDpi = User32Function<GetSystemMetricsForDpiFn>("GetSystemMetricsForDpi");
    if (forDpi) {
        return forDpi(index, static_cast<UINT>(dpi));
    }
    return ::MulDiv(::GetSystemMetrics(index), dpi, SystemDpi());
}

HFONT CreateMessageFont(int dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    LOGFONTW font{};
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        font = metrics.lfMessageFont;
        // The system gives it for the system's dpi.
        font.lfHeight = ::MulDiv(font.lfHeight, dpi, SystemDpi());
    } else {
        font.lfHeight = -::MulDiv(9, dpi, 72);
        font.lfWeight = FW_NORMAL;
        ::lstrcpynW(font.lfFaceName, L"Segoe UI", LF_FACESIZE);
    }
    return ::CreateFontIndirectW(&font);
}

}  // namespace tamix::win32
