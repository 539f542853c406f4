#pragma once
#include <string>

namespace platform {
struct Platform;
}

namespace tamix {

// Runs the launcher with the Qt window (RunLauncher with Qt as front end): the scheduler is driven by
// the Qt event loop, which runs until the launcher ends; the platform's termination signals stop the
// held servers and close. Returns the exit code.
// Needs a display (DISPLAY or WAYLAND_DISPLAY, or QT_QPA_PLATFORM such as "offscreen").
int RunQt(int argc, char** argv, platform::Platform& platform, const std::string& appFolder);

}  // namespace tamix
