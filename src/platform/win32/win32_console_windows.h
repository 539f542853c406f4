#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/console_windows.h"

namespace platform {

// The servers' real console windows. A console window belongs to the console host, not to the
// server, so it is found by asking the console itself: a copy of the launcher attaches to the
// server's console and names its window (`helper --console-window PID`). Without a helper, or when
// it finds none, a top-level window of a console class whose owner the system reports as the server
// is taken. Handles are the windows' 32 significant bits.
//
// The launcher takes a live server to have a window: one whose window cannot be found (Wine without
// a display makes none; a server of another session cannot be attached to) gets its pid as a stand-in
// id while it lives, which ShowWindow knows and shows nothing for (it looks for the real window
// again first). A search starts a program, so each process's answer is kept while that process
// (told by its creation time, not its pid alone) lives.
class Win32ConsoleWindows : public ConsoleWindows {
  public:
    explicit Win32ConsoleWindows(std::string helperPath) : helperPath_(std::move(helperPath)) {}

    uint32_t FindProcessWindow(uint32_t pid) override;
    bool ShowWindow(uint32_t window, bool hide) override;

    // How long a search waits for the helper before it gives up on it.
    static constexpr uint32_t kHelperWaitMs = 3000;

  private:
    struct Known {
        uint32_t window = 0;
        uint64_t created = 0;
        bool real = false;
    };
    // The real console window of the process, 0 when none is found.
    uint32_t Search(uint32_t pid);
    uint32_t AskHelper(uint32_t pid);

    std::string helperPath_;
    std::map<uint32_t, Known> known_;  // by pid
};

std::unique_ptr<ConsoleWindows> MakeWin32ConsoleWindows(std::string helperPath);

}  // namespace platform
