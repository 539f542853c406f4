#pragma once
#include <string>

#include "frontend/console/console_frontend.h"

namespace platform {
struct Platform;
}

namespace tamix {

// Console mode from start to end (RunLauncher with the console as front end): the command loop runs
// until the launcher ends. The platform's termination signals (unless io names its own)
// stop the held servers and close; its SIGHUP is caught from here on. io's streams are the system's,
// made by the caller. Returns the exit code.
int RunConsole(platform::Platform& platform, const std::string& appFolder, ConsoleIo io);

}  // namespace tamix
