#pragma once
#include <string>

#include "platform/event_log.h"

namespace platform {

// The application event log on Linux: syslog, facility user, ident "tamix-launcher".
class SyslogEventLog : public EventLog {
  public:
    SyslogEventLog();
    ~SyslogEventLog() override;
    void Write(const std::string& line) override;
};

}  // namespace platform
