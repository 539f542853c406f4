#pragma once
#include <memory>

#include "platform/console_windows.h"
#include "platform/network.h"
#include "platform/processes.h"

namespace platform {

// The Linux services behind process control, console windows and the port probe.
std::unique_ptr<Processes> MakeLinuxProcesses();
// viewer may be nullptr and set later with SetViewer; it must outlive the returned object.
std::unique_ptr<ConsoleWindows> MakeLinuxConsoleWindows(ConsoleViewer* viewer = nullptr);
std::unique_ptr<Network> MakeLinuxNetwork();

}  // namespace platform
