#pragma once
#include <cstdint>
#include <optional>

namespace platform {

// The short-lived helper modes of the launcher's own executable. A console program belongs to one
// console at a time, so what must be done inside a server's console is done by a copy of the
// launcher run for it, never by the launcher itself (its own console stays as it is).

// `tamix-launcher.exe --send-ctrl-c PID`: attaches to the console of process `pid`, ignores Ctrl-C
// itself and sends Ctrl-C to that console (the servers save on it). 0 when sent; 2 when the console
// cannot be attached (no such process, or one without a console); 3 when the event was refused.
int SendCtrlCMain(uint32_t pid);

// `tamix-launcher.exe --console-window PID`: the console window of process `pid` as its exit code
// (a window handle's 32 significant bits), 0 when it has none or cannot be attached.
int ConsoleWindowMain(uint32_t pid);

// Runs the helper mode that argv names (argv[1] one of the options above, argv[2] the pid) and
// returns its exit code; nullopt when argv names none, so the launcher runs as usual. A bad pid is
// exit code 1.
std::optional<int> RunHelperMode(int argc, const wchar_t* const* argv);

inline constexpr const wchar_t* kSendCtrlCOption = L"--send-ctrl-c";
inline constexpr const wchar_t* kConsoleWindowOption = L"--console-window";

}  // namespace platform
