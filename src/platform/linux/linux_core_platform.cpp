#include "platform/linux/linux_core_platform.h"

#include "platform/linux/autostart_xdg.h"
#include "platform/linux/registry_hive.h"
#include "platform/linux/syslog_event_log.h"
#include "platform/linux/system_clock.h"

namespace platform {

std::unique_ptr<Registry> MakeLinuxRegistry() {
    return std::make_unique<RegistryHive>(RegistryHive::DefaultPath());
}
std::unique_ptr<Autostart> MakeLinuxAutostart() {
    return std::make_unique<XdgAutostart>(XdgAutostart::DefaultFolder());
}
std::unique_ptr<Clock> MakeLinuxClock() {
    return std::make_unique<SystemClock>();
}
std::unique_ptr<EventLog> MakeLinuxEventLog() {
    return std::make_unique<SyslogEventLog>();
}

}  // namespace platform
