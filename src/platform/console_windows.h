#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Shows a server's console output, read from its capture file (ServerRoot + exe name +
// ".console.log"). The Qt front end opens a live window; the console front end prints the last lines.
class ConsoleViewer {
  public:
    virtual ~ConsoleViewer() = default;
    // window identifies the console; title is the executable's name. The file may not exist yet.
    virtual void Show(uint32_t window, const std::string& captureFile, const std::string& title) = 0;
    virtual void Hide(uint32_t window) = 0;
};

// A server's console "window": it exists while the process lives. Handles are non-zero ids.
class ConsoleWindows {
  public:
    virtual ~ConsoleWindows() = default;
    // The top-level console window of the process, 0 when there is none.
    virtual uint32_t FindProcessWindow(uint32_t pid) = 0;
    // Shows (hide = false) or hides the window; returns whether it was visible before.
    virtual bool ShowWindow(uint32_t window, bool hide) = 0;
    // Where ShowWindow sends the output; may be set once the front end exists (nullptr = none).
    virtual void SetViewer(ConsoleViewer* viewer) { (void)viewer; }
};

}  // namespace platform
