#pragma once
#include <string>

namespace platform {
class EventLog;
}

namespace tamix {

// Reads a whole file. False when it is missing, unreadable or empty; the last two also write
// "Error: " and the reason to the event log (when one is given). text is untouched on failure.
bool ReadTextFile(const std::string& path, std::string& text, platform::EventLog* eventLog);

}  // namespace tamix
