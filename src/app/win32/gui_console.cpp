#include "app/win32/gui_console.h"

#include <windows.h>

#include <cstdio>

namespace app {

namespace {

bool Leads(DWORD which) {
    HANDLE handle = ::GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

bool HasConsole() {
    DWORD processes[1] = {};
    return ::GetConsoleProcessList(processes, 1) > 0;
}

HANDLE OpenConsole(const wchar_t* name) {
    return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
}

// The standard handles as they were before a console came: attaching or opening one may set them
// all to it.
struct StandardHandles {
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
};

// The standard handles that led nowhere, onto the console the process has now; a redirected one
// stays as it was.
void HandlesToConsole(const StandardHandles& before, bool in, bool out, bool err) {
    if (in) {
        ::SetStdHandle(STD_INPUT_HANDLE, before.in);
    }
    if (out) {
        ::SetStdHandle(STD_OUTPUT_HANDLE, before.out);
    }
    if (err) {
        ::SetStdHandle(STD_ERROR_HANDLE, before.err);
    }
    FILE* ignored = nullptr;
    if (!in) {
        ::SetStdHandle(STD_INPUT_HANDLE, OpenConsole(L"CONIN$"));
        ::freopen_s(&ignored, "CONIN$", "r", stdin);
    }
    if (!out) {
        ::SetStdHandle(STD_OUTPUT_HANDLE, OpenConsole(L"CONOUT$"));
        ::freopen_s(&ignored, "CONOUT$", "w", stdout);
    }
    if (!err) {
        ::SetStdHandle(STD_ERROR_HANDLE, OpenConsole(L"CONOUT$"));
        ::freopen_s(&ignored, "CONOUT$", "w", stderr);
    }
}

}  // namespace

void AttachConsoleIfNone() {
    const bool in = Leads(STD_INPUT_HANDLE);
    const bool out = Leads(STD_OUTPUT_HANDLE);
    const bool err = Leads(STD_ERROR_HANDLE);
    if ((in && out && err) || HasConsole()) {
        return;
    }
    const StandardHandles before;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && !::AllocConsole()) {
        return;
    }
    HandlesToConsole(before, in, out, err);
}

void TakeConsoleForConsoleMode() {
    if (HasConsole()) {
        return;
    }
    const bool in = Leads(STD_INPUT_HANDLE);
    const bool out = Leads(STD_OUTPUT_HANDLE);
    const bool err = Leads(STD_ERROR_HANDLE);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    ::GetStartupInfoW(&startup);
    // Handles on pipes or files: a program started it, and Ctrl-C to its console must reach this
    // launcher alone.
    const bool byProgram = (startup.dwFlags & STARTF_USESTDHANDLES) != 0;
    const StandardHandles before;
    if (byProgram || !::AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!::AllocConsole()) {
            return;
        }
        HWND console = ::GetConsoleWindow();
        if (console && (startup.dwFlags & STARTF_USESHOWWINDOW) && startup.wShowWindow == SW_HIDE) {
            ::ShowWindow(console, SW_HIDE);
        }
    }
    HandlesToConsole(before, in, out, err);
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
