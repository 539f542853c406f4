#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/console_windows.h"

namespace platform {

// The servers' real console windows. A console window belongs to the console host, not to the
// server, so it is found by asking the console itself: a copy of the launcher attaches to the
// server's console and names its window (`helper --console-window PID`). Without a helper, or
// when it finds none, a top-level window of the console class whose owner the system reports as
// the server is taken. Handles are the windows' 32 significant bits.
class Win32ConsoleWindows : public ConsoleWindows {
  public:
    explicit Win32ConsoleWindows(std::string helperPath) : helperPath_(std::move(helperPath)) {}

    uint32_t FindProcessWindow(uint32_t pid) override;
    bool ShowWindow(uint32_t window, bool hide) override;

    // How long a search waits for the helper before it gives up on it.
    static constexpr uint32_t kHelperWaitMs = 3000;

  private:
    uint32_t AskHelper(uint32_t pid);
    bool StillConsoleOf(uint32_t window, uint32_t pid) const;

    std::string helperPath_;
    // pid -> its console window, kept while the window lives (a search starts a program).
    std::map<uint32_t, uint32_t> found_;
};

std::unique_ptr<ConsoleWindows> MakeWin32ConsoleWindows(std::string helperPath);

}  // namespace platform
