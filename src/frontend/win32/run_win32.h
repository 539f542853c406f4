#pragma once
#include <string>

namespace platform {
struct Platform;
}

namespace tamix::win32 {

// Runs the launcher with the Win32 window (RunLauncher with this front end): the scheduler's timers
// and watches are served by the window's message loop, which runs until the launcher ends; the
// platform's termination signals stop the held servers and close. Returns the exit code.
int RunWin32(platform::Platform& platform, const std::string& appFolder);

}  // namespace tamix::win32
