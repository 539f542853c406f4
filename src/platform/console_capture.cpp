#include "platform/console_capture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/files.h"
#include "platform/regular_files.h"

namespace platform {
namespace {

constexpr std::string_view kStartPrefix = "==== Tamix Launcher: ";
constexpr std::size_t kTailBytes = 256 * 1024;

// A bare CR starts the line over; a trailing one (the server's own redraw) leaves what was there.
std::string LastSegment(const std::string& line) {
    std::size_t end = line.size();
    while (end > 0 && line[end - 1] == '\r') {
        --end;
    }
    const std::size_t cr = line.rfind('\r', end == 0 ? 0 : end - 1);
    if (cr == std::string::npos || end == 0) {
        return line.substr(0, end);
    }
    return line.substr(cr + 1, end - cr - 1);
}

// The whole content when it is at most maxBytes, else its last maxBytes; false when unreadable.
bool ReadTail(const std::string& file, std::size_t maxBytes, std::string& data, bool& cut) {
    // Only the regular file itself: a link or FIFO planted in the root shows nothing (and never blocks).
    FileOutcome outcome;
    const int fd = OpenForReading(file, outcome);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return false;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    const std::size_t start = size > maxBytes ? size - maxBytes : 0;
    data.assign(size - start, '\0');
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::pread(fd, data.data() + got, data.size() - got, static_cast<off_t>(start + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    data.resize(got);
    cut = start > 0;
    if (cut) {
        // The first line was cut by the byte limit.
        const auto nl = data.find('\n');
        data.erase(0, nl == std::string::npos ? data.size() : nl + 1);
    }
    return true;
}

std::vector<std::string> SplitShownLines(const std::string& data) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < data.size()) {
        auto nl = data.find('\n', pos);
        if (nl == std::string::npos) {
            nl = data.size();
        }
        lines.push_back(LastSegment(data.substr(pos, nl - pos)));  // a CR LF end goes with the CRs
        pos = nl + 1;
    }
    return lines;
}

void KeepLast(std::vector<std::string>& lines, std::size_t maxLines) {
    if (lines.size() > maxLines) {
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(maxLines));
    }
}

// The lines after the last start line; `found` says whether there was one.
std::vector<std::string> AfterLastStart(std::vector<std::string> lines, bool& found) {
    const auto last = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& l) {
        return IsCaptureStartLine(l);
    });
    found = last != lines.rend();
    if (found) {
        lines.erase(lines.begin(), last.base());
    }
    return lines;
}

// Written beside it and renamed over it: a link planted at the name is replaced, never followed.
bool WriteRotated(const std::string& rotated, const std::string& content) {
    std::string temp = rotated + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fchmod(fd, UserFileMode()) == 0 && base::WriteAll(fd, content);
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), rotated.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
    }
    return ok;
}

}  // namespace

std::string ConsoleCaptureFile(const std::string& serverRoot, const std::string& exeName) {
    return serverRoot + exeName + ".console.log";
}

std::string RotatedCaptureFile(const std::string& captureFile) {
    return captureFile + ".1";
}

std::string CaptureStartLine(std::string_view exeName, std::string_view when) {
    return std::string(kStartPrefix) + std::string(exeName) + " started " + std::string(when) + " ====";
}

bool IsCaptureStartLine(std::string_view line) {
    return line.starts_with(kStartPrefix);
}

bool RotateCaptureIfFull(const std::string& captureFile, std::uint64_t limit) {
    struct stat info {};
    if (::lstat(captureFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) < limit) {
        return false;
    }
    FileOutcome outcome;
    const int fd = OpenForAppend(captureFile, outcome);
    if (fd < 0) {
        return false;
    }
    std::string content;
    bool cut = false;
    const bool ok = ReadTail(captureFile, static_cast<std::size_t>(-1), content, cut) &&
                    WriteRotated(RotatedCaptureFile(captureFile), content) && ::ftruncate(fd, 0) == 0;
    ::close(fd);
    return ok;
}

std::vector<std::string> ReadConsoleTail(const std::string& captureFile, std::size_t maxLines,
                                         std::size_t maxBytes) {
    std::string data;
    bool cut = false;
    if (maxLines == 0 || !ReadTail(captureFile, maxBytes, data, cut)) {
        return {};
    }
    std::vector<std::string> lines = SplitShownLines(data);
    KeepLast(lines, maxLines);
    return lines;
}

std::vector<std::string> ReadCurrentOutput(const std::string& captureFile, std::size_t maxLines) {
    std::string data;
    bool cut = false;
    if (maxLines == 0 || !ReadTail(captureFile, kTailBytes, data, cut)) {
        return {};
    }
    bool found = false;
    std::vector<std::string> lines = AfterLastStart(SplitShownLines(data), found);
    // A file cut by the byte limit starts inside the current output already.
    if (!found && !cut && lines.size() < maxLines) {
        std::string earlier;
        bool earlierCut = false;
        if (ReadTail(RotatedCaptureFile(captureFile), kTailBytes, earlier, earlierCut)) {
            bool earlierFound = false;
            std::vector<std::string> before = AfterLastStart(SplitShownLines(earlier), earlierFound);
            lines.insert(lines.begin(), before.begin(), before.end());
        }
    }
    KeepLast(lines, maxLines);
    return lines;
}

}  // namespace platform
