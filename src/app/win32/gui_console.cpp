#include "app/win32/gui_console.h"

#include <windows.h>

#include <cstdio>

namespace app {

namespace {

bool Leads(DWORD which) {
    HANDLE handle = ::GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void AttachConsoleIfNone() {
    const bool in = Leads(STD_INPUT_HANDLE);
    const bool out = Leads(STD_OUTPUT_HANDLE);
    const bool err = Leads(STD_ERROR_HANDLE);
    if (in && out && err) {
        return;
    }
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && !::AllocConsole()) {
        return;
    }
    // Only the handles that led nowhere go to the console; a redirected one stays as it is.
    FILE* ignored = nullptr;
    if (!in) {
        ::SetStdHandle(STD_INPUT_HANDLE,
                       ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        ::freopen_s(&ignored, "CONIN$", "r", stdin);
    }
    if (!out) {
        ::SetStdHandle(STD_OUTPUT_HANDLE,
                       ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        ::freopen_s(&ignored, "CONOUT$", "w", stdout);
    }
    if (!err) {
        ::SetStdHandle(STD_ERROR_HANDLE,
                       ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        ::freopen_s(&ignored, "CONOUT$", "w", stderr);
    }
}

bool HasDesktop() {
    HWND probe =
        ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!probe) {
        return false;
    }
    ::DestroyWindow(probe);
    return true;
}

}  // namespace app
