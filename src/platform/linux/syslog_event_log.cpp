#include "platform/linux/syslog_event_log.h"

#include <syslog.h>

namespace platform {

SyslogEventLog::SyslogEventLog() {
    openlog("tamix-launcher", LOG_PID, LOG_USER);
}
SyslogEventLog::~SyslogEventLog() {
    closelog();
}

void SyslogEventLog::Write(const std::string& line) {
    syslog(LOG_USER | LOG_ERR, "%s", line.c_str());
}

}  // namespace platform
