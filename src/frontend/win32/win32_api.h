#pragma once
// The Win32 headers for the window, with the macros that would rename the launcher's own names
// taken back.
#include <windows.h>
// windows.h first: these need its types.
#include <commctrl.h>
#include <commdlg.h>
#include <richedit.h>
#include <shellapi.h>

#include <string>
#include <string_view>

#undef GetMessage
#undef ReplaceFile
#undef CreateFile
#undef DrawText
#undef GetObject
#undef PostMessage
#undef SendMessage
#undef LoadIcon
#undef MessageBox
#undef CreateWindow

namespace tamix::win32 {

// The window's text as UTF-8.
std::string WindowText(HWND hwnd);
// Sets the text only when it differs, so nothing redraws needlessly.
void SetWindowTextIfDifferent(HWND hwnd, std::string_view utf8);
void SetWindowTextIfDifferent(HWND hwnd, const std::wstring& text);

// The pixels per inch of the window's monitor (96 at 100 %), the system's where Windows cannot tell
// it per monitor (before Windows 10).
int DpiOf(HWND hwnd);
// Pixels at 96 dpi scaled to dpi.
inline int Scaled(int pixels96, int dpi) {
    return ::MulDiv(pixels96, dpi, 96);
}
// A system metric (SM_CXSMICON, ...) for dpi.
int MetricForDpi(int index, int dpi);
// The desktop's message font, at dpi. The caller owns it.
HFONT CreateMessageFont(int dpi);

}  // namespace tamix::win32
