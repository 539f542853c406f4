#include "core/conf_lines.h"

#include <sys/stat.h>

#include "base/files.h"
#include "platform/event_log.h"

namespace tamix {

std::vector<std::string_view> SplitConfLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            if (start < text.size()) {
                lines.push_back(text.substr(start));
            }
            break;
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

void ScanConfLines(std::string_view text, const std::vector<std::string_view>& keys,
                   const std::function<void(size_t, std::string_view, int)>& found) {
    int number = 0;
    for (std::string_view line : SplitConfLines(text)) {
        ++number;
        for (size_t k = 0; k < keys.size(); ++k) {
            if (line.starts_with(keys[k])) {
                found(k, line.substr(keys[k].size()), number);
            }
        }
    }
}

bool ReadTextFile(const std::string& path, std::string& text, platform::EventLog* eventLog) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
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
