#include "platform/console_capture.h"

#include <algorithm>

#include "base/files.h"
#include "base/system_files.h"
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
    int error = 0;
    const base::File opened = base::OpenFile(file, {.FollowLinks = false, .RegularOnly = true}, error);
    if (!opened.IsOpen()) {
        return false;
    }
    base::FileInfo info;
    if (base::OpenedInfo(opened, info) != 0) {
        return false;
    }
    const std::size_t size{info.Size};
    const std::size_t start = size > maxBytes ? size - maxBytes : 0;
    data.assign(size - start, '\0');
    std::size_t got = 0;
    while (got < data.size()) {
        const std::int64_t n = base::ReadAt(opened, start + got, data.data() + got, data.size() - got, error);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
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
    std::string temporary;
    int error = 0;
    base::File file = base::CreateTemporaryBeside(rotated, 0600, temporary, error);
    if (!file.IsOpen()) {
        return false;
    }
    bool ok = base::SetMode(file, UserFileMode()) == 0 && base::WriteAll(file, content) == 0;
    ok = file.Close() == 0 && ok;
    ok = ok && base::RenameFile(temporary, rotated, true) == 0;
    if (!ok) {
        base::RemoveFile(temporary);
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
    base::FileInfo info;
    if (base::PathInfo(captureFile, base::Links::NotFollowed, info) != 0 ||
        info.Type != base::FileType::Regular || info.Size < limit) {
        return false;
    }
    int error = 0;
    const base::File file = base::OpenFile(
        captureFile, {.Mode = base::OpenMode::Append, .FollowLinks = false, .RegularOnly = true}, error);
    if (!file.IsOpen()) {
        return false;
    }
    std::string content;
    bool cut = false;
    return ReadTail(captureFile, static_cast<std::size_t>(-1), content, cut) &&
           WriteRotated(RotatedCaptureFile(captureFile), content) && base::Truncate(file) == 0;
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
