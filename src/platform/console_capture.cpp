#include "platform/console_capture.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/regular_files.h"

namespace platform {
namespace {

// A bare CR returns to the first column and the next text overwrites what was there.
std::string Overlay(const std::string& line) {
    if (line.find('\r') == std::string::npos) {
        return line;
    }
    std::string shown;
    std::size_t column = 0;
    for (char c : line) {
        if (c == '\r') {
            column = 0;
            continue;
        }
        if (column < shown.size()) {
            shown[column] = c;
        } else {
            shown.push_back(c);
        }
        ++column;
    }
    return shown;
}

}  // namespace

std::string ConsoleCaptureFile(const std::string& serverRoot, const std::string& exeName) {
    return serverRoot + exeName + ".console.log";
}

std::vector<std::string> ReadConsoleTail(const std::string& captureFile, std::size_t maxLines,
                                         std::size_t maxBytes) {
    std::vector<std::string> lines;
    if (maxLines == 0) {
        return lines;
    }
    // Only the regular file itself: a link or FIFO planted in the root shows nothing (and never blocks).
    FileOutcome outcome;
    const int fd = OpenForReading(captureFile, outcome);
    if (fd < 0) {
        return lines;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return lines;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    const std::size_t start = size > maxBytes ? size - maxBytes : 0;
    std::string data(size - start, '\0');
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::pread(fd, data.data() + got, data.size() - got, static_cast<off_t>(start + got));
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    data.resize(got);
    if (start > 0) {
        // The first line was cut by the byte limit.
        const auto nl = data.find('\n');
        data.erase(0, nl == std::string::npos ? data.size() : nl + 1);
    }

    std::size_t pos = 0;
    while (pos < data.size()) {
        auto nl = data.find('\n', pos);
        const bool last = nl == std::string::npos;
        if (last) {
            nl = data.size();
        }
        std::string line = data.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();  // a CR LF line end
        }
        lines.push_back(Overlay(line));
        pos = nl + 1;
    }
    if (lines.size() > maxLines) {
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(maxLines));
    }
    return lines;
}

}  // namespace platform
