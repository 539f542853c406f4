#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class EventLog;
}

namespace tamix {

// The lines of a configuration file: split at LF, a CR before the LF dropped. A bare CR is part of
// its line.
std::vector<std::string_view> SplitConfLines(std::string_view text);

// For every line, in file order, and every key in the given order: when the line begins with the
// key's exact characters, calls found(key index, rest of the line, 1-based line number).
void ScanConfLines(std::string_view text, const std::vector<std::string_view>& keys,
                   const std::function<void(size_t, std::string_view, int)>& found);

// Reads a whole file. False when it is missing, unreadable or empty; the last two also write
// "Error: " and the reason to the event log (when one is given). text is untouched on failure.
bool ReadTextFile(const std::string& path, std::string& text, platform::EventLog* eventLog);

}  // namespace tamix
