#include "platform/win32/ctrl_c_sender.h"

#include <windows.h>

#include <cwchar>
#include <string_view>

namespace platform {
namespace {

std::optional<uint32_t> ParsePid(const wchar_t* text) {
    uint64_t value = 0;
    if (text == nullptr || *text == L'\0') {
        return std::nullopt;
    }
    for (const wchar_t* p = text; *p; ++p) {
        if (*p < L'0' || *p > L'9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint64_t>(*p - L'0');
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
    }
    if (value == 0) {
        return std::nullopt;  // not a process: AttachConsole(0) is no call anyone means here
    }
    return static_cast<uint32_t>(value);
}

}  // namespace

int SendCtrlCMain(uint32_t pid) {
    ::FreeConsole();
    if (!::AttachConsole(pid)) {
        return 2;
    }
    // The event goes to every process of the console, this one too.
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    const bool sent = ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
    ::FreeConsole();
    return sent ? 0 : 3;
}

int ConsoleWindowMain(uint32_t pid) {
    ::FreeConsole();
    if (!::AttachConsole(pid)) {
        return 0;
    }
    const HWND window = ::GetConsoleWindow();
    ::FreeConsole();
    // Window handles have 32 significant bits, also in a 64-bit process.
    return static_cast<int>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)));
}

std::optional<int> RunHelperMode(int argc, const wchar_t* const* argv) {
    if (argc < 2) {
        return std::nullopt;
    }
    const std::wstring_view option = argv[1];
    const bool sendCtrlC = option == kSendCtrlCOption;
    if (!sendCtrlC && option != kConsoleWindowOption) {
        return std::nullopt;
    }
    const std::optional<uint32_t> pid = argc == 3 ? ParsePid(argv[2]) : std::nullopt;
    if (!pid) {
        return 1;
    }
    return sendCtrlC ? SendCtrlCMain(*pid) : ConsoleWindowMain(*pid);
}

}  // namespace platform
