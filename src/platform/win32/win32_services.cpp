#include "platform/win32/win32_services.h"

#include "platform/autostart.h"
#include "platform/clock.h"
#include "platform/console_windows.h"
#include "platform/event_log.h"
#include "platform/instance_lock.h"
#include "platform/memory_status.h"
#include "platform/network.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/win32/autostart.h"
#include "platform/win32/clock.h"
#include "platform/win32/event_log.h"
#include "platform/win32/instance_lock.h"
#include "platform/win32/memory_status.h"
#include "platform/win32/network.h"
#include "platform/win32/registry.h"
#include "platform/win32/win32_console_windows.h"
#include "platform/win32/win32_processes.h"

namespace platform {

Win32Services::Win32Services(const std::string& helperPath)
    : registry_(MakeWin32Registry()),
      autostart_(MakeWin32Autostart()),
      clock_(MakeWin32Clock()),
      eventLog_(MakeWin32EventLog()),
      processes_(MakeWin32Processes(helperPath)),
      consoles_(MakeWin32ConsoleWindows(helperPath)),
      network_(MakeWin32Network()),
      memory_(MakeWin32MemoryStatus()),
      instanceLock_(MakeWin32InstanceLock()) {
    services_.registry = registry_.get();
    services_.autostart = autostart_.get();
    services_.clock = clock_.get();
    services_.eventLog = eventLog_.get();
    services_.processes = processes_.get();
    services_.consoles = consoles_.get();
    services_.network = network_.get();
    services_.memory = memory_.get();
    services_.instanceLock = instanceLock_.get();
}

Win32Services::~Win32Services() = default;

}  // namespace platform
