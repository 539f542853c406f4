#pragma once
#include <string>
#include <vector>

#include "platform/event_log.h"

namespace tamix::testing {

class FakeEventLog : public platform::EventLog {
  public:
    void Write(const std::string& line) override { Lines.push_back(line); }
    std::vector<std::string> Lines;
};

}  // namespace tamix::testing
