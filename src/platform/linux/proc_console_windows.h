#pragma once
#include <set>

#include "platform/console_windows.h"

namespace platform {

// A server's console is its captured output: the "window" of a live process is its pid, and showing
// it hands the capture file beside the executable to the viewer.
class ProcConsoleWindows : public ConsoleWindows {
  public:
    explicit ProcConsoleWindows(ConsoleViewer* viewer) : viewer_(viewer) {}

    uint32_t FindProcessWindow(uint32_t pid) override;
    bool ShowWindow(uint32_t window, bool hide) override;
    void SetViewer(ConsoleViewer* viewer) override { viewer_ = viewer; }

  private:
    ConsoleViewer* viewer_;
    std::set<uint32_t> shown_;
};

}  // namespace platform
