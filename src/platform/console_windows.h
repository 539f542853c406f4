#pragma once
#include <cstdint>

namespace platform {

// A server's console "window": it exists while the process lives. Handles are non-zero ids.
class ConsoleWindows {
public:
    virtual ~ConsoleWindows() = default;
    // The top-level console window of the process, 0 when there is none.
    virtual uint32_t FindProcessWindow(uint32_t pid) = 0;
    // Shows (hide = false) or hides the window; returns whether it was visible before.
    virtual bool ShowWindow(uint32_t window, bool hide) = 0;
};

}  // namespace platform
