#include "platform/win32/win32_console_windows.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <optional>

#include "platform/win32/ctrl_c_sender.h"
#include "platform/win32/system/wide_text.h"

namespace platform {
namespace {

// A 64-bit window handle is its 32 significant bits sign-extended.
HWND AsWindow(uint32_t window) {
    return reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int32_t>(window)));
}

uint32_t AsId(HWND window) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
}

// The console host's window: its class on Windows, the pseudo window of a console whose output a
// terminal program shows, and Wine's.
bool IsConsoleWindow(HWND window) {
    wchar_t name[64] = {};
    if (!::IsWindow(window) || ::GetClassNameW(window, name, 64) <= 0) {
        return false;
    }
    for (const wchar_t* known : {L"ConsoleWindowClass", L"PseudoConsoleWindow", L"WineConsoleClass"}) {
        if (std::wcscmp(name, known) == 0) {
            return true;
        }
    }
    return false;
}

struct OwnerSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK MatchOwner(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<OwnerSearch*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == search->pid && IsConsoleWindow(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The creation time of a live process, nullopt when it has ended or cannot be opened.
std::optional<uint64_t> LiveSince(uint32_t pid) {
    const HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
        return std::nullopt;
    }
    std::optional<uint64_t> since;
    FILETIME created{}, exited{}, kernel{}, user{};
    if (::WaitForSingleObject(process, 0) == WAIT_TIMEOUT &&
        ::GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        since = (uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
    }
    ::CloseHandle(process);
    return since;
}

}  // namespace

uint32_t Win32ConsoleWindows::AskHelper(uint32_t pid) {
    if (helperPath_.empty()) {
        return 0;
    }
    std::wstring program = base::Widen(helperPath_);
    std::replace(program.begin(), program.end(), L'/', L'\\');
    std::wstring commandLine = L"\"" + program + L"\" " + kConsoleWindowOption + L" " + std::to_wstring(pid);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                          nullptr, nullptr, &startup, &started)) {
        return 0;
    }
    ::CloseHandle(started.hThread);
    DWORD code = 0;
    if (::WaitForSingleObject(started.hProcess, kHelperWaitMs) != WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(started.hProcess, &code)) {
        ::TerminateProcess(started.hProcess, 1);
        code = 0;
    }
    ::CloseHandle(started.hProcess);
    // A crash's exit code is no window.
    return code != 0 && IsConsoleWindow(AsWindow(code)) ? code : 0;
}

uint32_t Win32ConsoleWindows::Search(uint32_t pid) {
    if (const uint32_t window = AskHelper(pid)) {
        return window;
    }
    OwnerSearch search{pid, nullptr};
    ::EnumWindows(MatchOwner, reinterpret_cast<LPARAM>(&search));
    return AsId(search.found);
}

uint32_t Win32ConsoleWindows::FindProcessWindow(uint32_t pid) {
    const std::optional<uint64_t> since = pid != 0 ? LiveSince(pid) : std::nullopt;
    if (!since) {
        known_.erase(pid);
        return 0;
    }
    if (const auto it = known_.find(pid);
        it != known_.end() && it->second.created == *since &&
        (!it->second.real || IsConsoleWindow(AsWindow(it->second.window)))) {
        return it->second.window;
    }
    const uint32_t window = Search(pid);
    known_[pid] = Known{window != 0 ? window : pid, *since, window != 0};
    return known_[pid].window;
}

bool Win32ConsoleWindows::ShowWindow(uint32_t window, bool hide) {
    if (window == 0) {
        return false;
    }
    HWND handle = AsWindow(window);
    // A stand-in id: its process's real window may be there by now.
    if (const auto it = known_.find(window);
        it != known_.end() && !it->second.real && it->second.window == window) {
        const std::optional<uint64_t> since = LiveSince(window);
        const uint32_t found = since && *since == it->second.created ? Search(window) : 0;
        if (found == 0) {
            return false;
        }
        it->second = Known{found, *since, true};
        handle = AsWindow(found);
    }
    if (!IsConsoleWindow(handle)) {
        return false;
    }
    const bool wasVisible = ::IsWindowVisible(handle) != 0;
    // The window is the console host's: posted to its thread, so a busy or hung host never holds
    // up the launcher's loop (a direct call waits for it; under Wine without a window manager about
    // a second per call).
    ::ShowWindowAsync(handle, hide ? SW_HIDE : SW_SHOW);
    return wasVisible;
}

std::unique_ptr<ConsoleWindows> MakeWin32ConsoleWindows(std::string helperPath) {
    return std::make_unique<Win32ConsoleWindows>(std::move(helperPath));
}

}  // namespace platform
