#pragma once
#include <string>

#include "frontend/console/console_frontend.h"

namespace platform {
struct Platform;
}

namespace tamix {

// Console mode from start to end: fills in the platform's dialogs and console viewer (the ones the
// caller left empty), builds and loads the Principal with a scheduler on the platform's clock, and
// runs the command loop until the launcher ends. SIGINT and SIGTERM stop the held servers and close.
// Returns the exit code.
int RunConsole(platform::Platform& platform, const std::string& appFolder, ConsoleIo io = {});

}  // namespace tamix
