#include "platform/linux/linux_services.h"

#include "platform/autostart.h"
#include "platform/clock.h"
#include "platform/console_windows.h"
#include "platform/event_log.h"
#include "platform/linux/file_instance_lock.h"
#include "platform/linux/linux_core_platform.h"
#include "platform/linux/linux_notify_channels.h"
#include "platform/linux/linux_supervision_platform.h"
#include "platform/linux/proc_meminfo.h"
#include "platform/memory_status.h"
#include "platform/network.h"
#include "platform/processes.h"
#include "platform/registry.h"

namespace platform {

LinuxServices::LinuxServices()
    : registry_(MakeLinuxRegistry()),
      autostart_(MakeLinuxAutostart()),
      clock_(MakeLinuxClock()),
      eventLog_(MakeLinuxEventLog()),
      processes_(MakeLinuxProcesses()),
      consoles_(MakeLinuxConsoleWindows()),
      network_(MakeLinuxNetwork()),
      memory_(MakeLinuxMemoryStatus()),
      instanceLock_(std::make_unique<FileInstanceLock>(FileInstanceLock::DefaultFolders())),
      webPoster_(MakeLinuxWebPoster()),
      commandRunner_(MakeLinuxCommandRunner()),
      serviceManager_(MakeLinuxServiceManager()),
      journal_(MakeLinuxJournal()) {
    services_.registry = registry_.get();
    services_.autostart = autostart_.get();
    services_.clock = clock_.get();
    services_.eventLog = eventLog_.get();
    services_.processes = processes_.get();
    services_.consoles = consoles_.get();
    services_.network = network_.get();
    services_.memory = memory_.get();
    services_.instanceLock = instanceLock_.get();
    services_.webPoster = webPoster_.get();
    services_.commandRunner = commandRunner_.get();
    services_.serviceManager = serviceManager_.get();
    services_.journal = journal_.get();
}

LinuxServices::~LinuxServices() = default;

}  // namespace platform
