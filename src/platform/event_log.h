#pragma once
#include <string>

namespace platform {

// The operating system's application event log.
class EventLog {
  public:
    virtual ~EventLog() = default;
    virtual void Write(const std::string& line) = 0;
};

}  // namespace platform
