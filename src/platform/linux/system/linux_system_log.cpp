#include <syslog.h>

#include <mutex>

#include "base/system_log.h"

namespace base {

void WriteSystemLog(const std::string& line) {
    static std::once_flag opened;
    std::call_once(opened, [] { openlog("tamix-launcher", LOG_PID, LOG_USER); });
    syslog(LOG_USER | LOG_ERR, "%s", line.c_str());
}

}  // namespace base
