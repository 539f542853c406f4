#pragma once
#include <memory>

#include "platform/autostart.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/registry.h"

namespace platform {

// The Linux services behind the settings, the Run entry, the clock and the event log. The registry
// and the autostart folder follow TAMIX_REGISTRY and XDG_CONFIG_HOME as read at the call.
std::unique_ptr<Registry> MakeLinuxRegistry();
std::unique_ptr<Autostart> MakeLinuxAutostart();
std::unique_ptr<Clock> MakeLinuxClock();
std::unique_ptr<EventLog> MakeLinuxEventLog();

}  // namespace platform
