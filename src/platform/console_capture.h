#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The capture file of a server's console output: ServerRoot + exe name + ".console.log".
std::string ConsoleCaptureFile(const std::string& serverRoot, const std::string& exeName);
// Where a full capture file's content goes: captureFile + ".1" (one kept).
std::string RotatedCaptureFile(const std::string& captureFile);

// A capture file is kept below this size.
inline constexpr std::uint64_t kCaptureLimitBytes = 10 * 1024 * 1024;

// When the file has reached `limit` bytes, its content moves to RotatedCaptureFile (replacing the
// one kept before) and the file starts empty. The server writes through a descriptor opened for
// appending, which a rename would not redirect, so the content is copied (by the kernel, in constant
// memory) and the file truncated in place; what came during the copy is copied too, and only what
// the server writes between the last look at the size and the truncate is lost. At most the last
// `keepAtMost` bytes are kept, from the start of a line (two bounds' worth unless told: a file that
// grew far past its bound while nobody looked costs a copy of that much, not of all of it). A link at
// the ".1" name is replaced, never followed. True when it rotated.
bool RotateCaptureIfFull(const std::string& captureFile, std::uint64_t limit = kCaptureLimitBytes,
                         std::uint64_t keepAtMost = 2 * kCaptureLimitBytes);

// How often a running server's capture is looked at, the same on every system. The next look comes
// when the file would be halfway from its size to the bound at the pace it grew since the last look,
// within these bounds, and never more than twice the last wait (so the looks thin out slowly from the
// start, when servers print most, to once a second).
inline constexpr std::int64_t kCaptureCheckMinMs = 5;
inline constexpr std::int64_t kCaptureCheckMaxMs = 1000;

// Where a look rotates the file: a file that would pass `limit` before the next look at the pace
// since the last one (`grown` bytes) is rotated now, a little early, rather than that much late.
inline std::uint64_t CaptureRotateAt(std::uint64_t limit, std::uint64_t grown) {
    return limit - (grown < limit / 2 ? grown : limit / 2);
}

// The milliseconds until the next look, after one that found `size` bytes, `grown` more than the look
// `elapsedMs` before; `quietMs` is the longest the next look may wait and is updated for the one after.
std::int64_t NextCaptureCheckMs(std::uint64_t size, std::uint64_t rotateAt, std::uint64_t limit,
                                std::uint64_t grown, std::int64_t elapsedMs, std::int64_t& quietMs);

// The line written into the capture file before each start, so that a reader finds where the
// output of the process now running begins. `when` is the local time as text.
std::string CaptureStartLine(std::string_view exeName, std::string_view when);
bool IsCaptureStartLine(std::string_view line);

// The last maxLines lines of a capture file as a terminal would show them: servers redraw progress
// lines with a bare CR and, when their output is not a terminal, no clear-line code, so each line
// shows its last non-empty segment. Empty when unreadable. Reads at most the file's last maxBytes
// bytes.
std::vector<std::string> ReadConsoleTail(const std::string& captureFile, std::size_t maxLines,
                                         std::size_t maxBytes = 256 * 1024);

// The last maxLines lines of the current process's output: those after the last start line. When
// the file holds no start line (it was rotated while the process ran), the lines after the last
// start line of the rotated file come first.
std::vector<std::string> ReadCurrentOutput(const std::string& captureFile, std::size_t maxLines);

}  // namespace platform
