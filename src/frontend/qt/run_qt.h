#pragma once
#include <string>

namespace platform {
struct Platform;
}

namespace tamix {

// Runs the launcher with the Qt window: fills in the platform's dialogs, tray and console viewer
// (the services the caller left empty), builds the Principal over `platform` with a scheduler
// driven by the Qt event loop, loads it, and runs until the launcher ends. Returns the exit code.
// Needs a display (DISPLAY or WAYLAND_DISPLAY, or QT_QPA_PLATFORM such as "offscreen").
int RunQt(int argc, char** argv, platform::Platform& platform, const std::string& appFolder);

}  // namespace tamix
