#pragma once
#include <memory>
#include <string>

#include "platform/platform.h"

namespace platform {

// Every Win32 service the launcher uses, owned together. Services() points at them; the front end
// adds its own dialogs and tray, and a caller may point any entry elsewhere.
class Win32Services {
  public:
    // helperPath: the launcher's own executable, run as its short-lived helper modes (the Ctrl-C
    // sender, the console-window finder).
    explicit Win32Services(const std::string& helperPath);
    ~Win32Services();
    Win32Services(const Win32Services&) = delete;
    Win32Services& operator=(const Win32Services&) = delete;

    platform::Platform& Services() { return services_; }

  private:
    std::unique_ptr<Registry> registry_;
    std::unique_ptr<Autostart> autostart_;
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<EventLog> eventLog_;
    std::unique_ptr<Processes> processes_;
    std::unique_ptr<ConsoleWindows> consoles_;
    std::unique_ptr<Network> network_;
    std::unique_ptr<MemoryStatus> memory_;
    std::unique_ptr<InstanceLock> instanceLock_;
    platform::Platform services_;
};

}  // namespace platform
