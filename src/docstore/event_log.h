#pragma once

#include <functional>
#include <string>

namespace docstore {

// Where the store's file failures (and the template engine's lines) go: the platform's application event
// log. The default sink writes to syslog, ident "tamix-launcher", facility user.
using EventLogSink = std::function<void(const std::string&)>;

// Installs `sink` and returns the previous one; an empty sink restores the syslog default.
EventLogSink SetEventLogSink(EventLogSink sink);

// Writes one line through the current sink.
void WriteEventLog(const std::string& line);

}  // namespace docstore
