#pragma once

#include <string>
#include <vector>

#include "docstore/event_log.h"

// Collects the store's event-log lines for the lifetime of the object instead of sending them to syslog.
class EventLogCapture {
  public:
    EventLogCapture() {
        previous_ = docstore::SetEventLogSink([this](const std::string& line) { lines_.push_back(line); });
    }
    ~EventLogCapture() { docstore::SetEventLogSink(previous_); }
    EventLogCapture(const EventLogCapture&) = delete;
    EventLogCapture& operator=(const EventLogCapture&) = delete;

    const std::vector<std::string>& Lines() const { return lines_; }

  private:
    docstore::EventLogSink previous_;
    std::vector<std::string> lines_;
};
