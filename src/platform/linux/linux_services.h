#pragma once
#include <memory>

#include "platform/platform.h"

namespace platform {

// Every Linux service the launcher uses, owned together. Services() points at them; the front end
// adds its own dialogs and tray, and a caller may point any entry elsewhere.
class LinuxServices {
  public:
    LinuxServices();
    ~LinuxServices();
    LinuxServices(const LinuxServices&) = delete;
    LinuxServices& operator=(const LinuxServices&) = delete;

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
    std::unique_ptr<WebPoster> webPoster_;
    std::unique_ptr<CommandRunner> commandRunner_;
    std::unique_ptr<ServiceManager> serviceManager_;
    std::unique_ptr<Journal> journal_;
    platform::Platform services_;
};

}  // namespace platform
