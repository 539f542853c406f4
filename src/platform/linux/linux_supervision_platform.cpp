#include "platform/linux/linux_supervision_platform.h"

#include "platform/linux/bsd_network.h"
#include "platform/linux/proc_console_windows.h"
#include "platform/linux/proc_processes.h"

namespace platform {

std::unique_ptr<Processes> MakeLinuxProcesses() {
    return std::make_unique<ProcProcesses>();
}

std::unique_ptr<ConsoleWindows> MakeLinuxConsoleWindows(ConsoleViewer* viewer) {
    return std::make_unique<ProcConsoleWindows>(viewer);
}

std::unique_ptr<Network> MakeLinuxNetwork() {
    return std::make_unique<BsdNetwork>();
}

}  // namespace platform
