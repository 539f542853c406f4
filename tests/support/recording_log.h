#pragma once
#include <string>
#include <utility>
#include <vector>

#include "core/status_log.h"
#include "core/subsystem_links.h"

namespace tamix::testing {

// The status log of a subsystem built alone: every entry, its text and its kind, in order.
class RecordingLog : public StatusLogSink {
  public:
    void AddLogEntry(const std::string& text, int kind) override {
        Texts.push_back(text);
        Kinds.push_back(kind);
    }
    // Each entry as (text, kind).
    std::vector<std::pair<std::string, int>> Lines() const {
        std::vector<std::pair<std::string, int>> lines;
        for (size_t i = 0; i < Texts.size(); ++i) {
            lines.emplace_back(Texts[i], Kinds[i]);
        }
        return lines;
    }
    void Clear() {
        Texts.clear();
        Kinds.clear();
    }
    std::vector<std::string> Texts;
    std::vector<int> Kinds;
};

// Records into `log` every entry `source` adds from now on, its text without the time stamp
// ("2024-03-15 12:00:00: "). `log` must outlive `source`.
inline void RecordEntriesOf(StatusLog& source, RecordingLog& log) {
    source.EntryAdded
        .Connect([&log](int kind, const std::string& line) {
            const size_t colon = line.find(": ");
            log.AddLogEntry(colon == std::string::npos ? line : line.substr(colon + 2), kind);
        })
        .Release();
}

}  // namespace tamix::testing
