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
        // The first line was cut by the byte limit; a line longer than all that was read shows its end.
        const auto nl = data.find('\n');
        if (nl != std::string::npos && nl + 1 < data.size()) {
            data.erase(0, nl + 1);
        } else if (nl != std::string::npos) {
            data.erase(nl);
        }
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
    const auto last = std::find_if(lines.rbegin(), lines.rend(),
                                   [](const std::string& l) { return IsCaptureStartLine(l); });
    found = last != lines.rend();
    if (found) {
        lines.erase(lines.begin(), last.base());
    }
    return lines;
}

// Where the rotated copy begins: at most its last `kept` bytes, from the start of a line.
std::uint64_t KeptFrom(const base::File& file, std::uint64_t size, std::uint64_t kept) {
    if (size <= kept) {
        return 0;
    }
    // From the byte before, so that a cut at a line's start keeps that line.
    const std::uint64_t from = size - kept;
    char probe[4096];
    int error = 0;
    const std::int64_t got = base::ReadAt(file, from - 1, probe, sizeof probe, error);
    const std::string_view seen(probe, got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::size_t nl = seen.find('\n');
    return nl == std::string_view::npos ? from : from + nl;
}

// Copies [from, to) of the capture to the end of the rotated file; false unless all of it went.
bool CopyOut(const base::File& capture, std::uint64_t from, std::uint64_t to, const base::File& rotated) {
    int error = 0;
    return base::CopyRange(capture, from, rotated, to - from, error) == static_cast<std::int64_t>(to - from);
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

std::int64_t NextCaptureCheckMs(std::uint64_t size, std::uint64_t rotateAt, std::uint64_t limit,
                                std::uint64_t grown, std::int64_t elapsedMs, std::int64_t& quietMs) {
    std::int64_t next = kCaptureCheckMaxMs;
    if (size >= rotateAt) {
        next = kCaptureCheckMinMs;
    } else if (grown > 0) {
        const std::uint64_t msToBound = (limit - size) * static_cast<std::uint64_t>(elapsedMs) / grown;
        next = static_cast<std::int64_t>(std::min<std::uint64_t>(msToBound / 2, kCaptureCheckMaxMs));
    }
    next = std::clamp<std::int64_t>(std::min(next, quietMs), kCaptureCheckMinMs, kCaptureCheckMaxMs);
    quietMs = std::min(2 * next, kCaptureCheckMaxMs);
    return next;
}

bool RotateCaptureIfFull(const std::string& captureFile, std::uint64_t limit, std::uint64_t keepAtMost) {
    base::FileInfo info;
    if (base::PathInfo(captureFile, base::Links::NotFollowed, info) != 0 ||
        info.Type != base::FileType::Regular || info.Size < limit) {
        return false;
    }
    int error = 0;
    const base::File capture = base::OpenFile(
        captureFile, {.Mode = base::OpenMode::Append, .FollowLinks = false, .RegularOnly = true}, error);
    // Read through a handle of its own, which must be the same file as the one truncated.
    const base::File reader = base::OpenFile(
        captureFile, {.Mode = base::OpenMode::Read, .FollowLinks = false, .RegularOnly = true}, error);
    base::FileInfo readerInfo;
    if (!capture.IsOpen() || !reader.IsOpen() || base::OpenedInfo(capture, info) != 0 ||
        base::OpenedInfo(reader, readerInfo) != 0 || readerInfo.Identity != info.Identity ||
        info.Size < limit) {
        return false;
    }
    // Written beside the rotated name and renamed over it: a link planted there is replaced, never
    // followed. The copy is the kernel's, so memory stays the same whatever the file's size.
    const std::string rotatedName = RotatedCaptureFile(captureFile);
    std::string temporary;
    base::File rotated = base::CreateTemporaryBeside(rotatedName, 0600, temporary, error);
    if (!rotated.IsOpen()) {
        return false;
    }
    std::uint64_t copied = info.Size;
    if (base::SetMode(rotated, UserFileMode()) != 0 ||
        !CopyOut(reader, KeptFrom(reader, info.Size, keepAtMost), copied, rotated) ||
        base::RenameFile(temporary, rotatedName, true) != 0) {
        rotated.Close();
        base::RemoveFile(temporary);
        return false;
    }
    // The server goes on writing meanwhile: what came during the copy (and the rename, which may
    // have freed the old rotated file's blocks) is copied too, and the truncate follows the last
    // look at once, so only what it writes between those two calls is lost.
    for (int pass = 0; pass < 4; ++pass) {
        if (base::OpenedInfo(capture, info) != 0 || info.Size <= copied ||
            !CopyOut(reader, copied, info.Size, rotated)) {
            break;
        }
        copied = info.Size;
    }
    const bool truncated = base::Truncate(capture) == 0;
    rotated.Close();
    return truncated;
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
