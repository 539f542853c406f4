#include "core/conf_lines.h"

#include "base/files.h"
#include "base/system_files.h"
#include "platform/event_log.h"

namespace tamix {

bool ReadTextFile(const std::string& path, std::string& text, platform::EventLog* eventLog) {
    base::FileInfo info;
    if (base::PathInfo(path, base::Links::Follow, info) != 0 || info.Type == base::FileType::Folder) {
        return false;
    }
    auto fail = [&](const std::string& reason) {
        if (eventLog != nullptr) {
            eventLog->Write("Error: " + reason);
        }
        return false;
    };
    std::string content;
    if (const base::FileResult read = base::ReadWholeFile(path, content); !read) {
        return fail(read.Step == base::FileStep::Read ? "read error on " + path : read.Reason());
    }
    if (content.empty()) {
        return fail("Input past end of file");
    }
    text = std::move(content);
    return true;
}

}  // namespace tamix
