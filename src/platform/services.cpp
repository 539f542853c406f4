#include "platform/services.h"

#include <stdexcept>

namespace platform {

namespace {

template <class T>
T& Required(T* service, const char* name) {
    if (service == nullptr) {
        throw std::invalid_argument(std::string("platform service missing: ") + name);
    }
    return *service;
}

template <class T, class Null>
T& OrNull(T* service, Null& null) {
    return service != nullptr ? *service : null;
}

}  // namespace

Services ResolveServices(const Platform& platform, NullServices& nulls) {
    return Services{
        Required(platform.processes, "processes"),
        Required(platform.consoles, "consoles"),
        Required(platform.network, "network"),
        OrNull<Registry>(platform.registry, nulls.registry),
        OrNull<Autostart>(platform.autostart, nulls.autostart),
        OrNull<Clock>(platform.clock, nulls.clock),
        OrNull<EventLog>(platform.eventLog, nulls.eventLog),
        OrNull<MemoryStatus>(platform.memory, nulls.memory),
        OrNull<Dialogs>(platform.dialogs, nulls.dialogs),
        OrNull<Tray>(platform.tray, nulls.tray),
        OrNull<InstanceLock>(platform.instanceLock, nulls.instanceLock),
        platform.windowModule != nullptr ? platform.windowModule : "",
    };
}

}  // namespace platform
