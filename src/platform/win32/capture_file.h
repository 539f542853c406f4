#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace platform::win32 {

// A server's console capture file on Windows (see console_capture.h for what it holds).

struct CaptureOpen {
    void* file = nullptr;  // the HANDLE; INVALID_HANDLE_VALUE when it could not be opened
    bool refused = false;  // something that is not a regular file is at its name
    std::string reason;
};

// The capture file for appending only (every write lands at the end, also after a rotation has cut
// the file), inheritable, created when missing. The root may be writable by game accounts: a link,
// a folder or a device planted at its name must not get the output.
CaptureOpen OpenCaptureForAppend(const std::string& captureFile);
// Whether the file's last byte ends a line (true for an empty or unreadable one).
bool EndsWithLineEnd(const std::string& captureFile);
bool WriteAllTo(void* file, const std::string& text);
std::optional<uint64_t> FileSize(const std::string& file);
// RotateCaptureIfFull for a Windows path.
bool RotateIfFull(const std::string& captureFile, uint64_t limit, uint64_t keepAtMost = UINT64_MAX);
// The local time as the start line gives it: YYYY-MM-DD HH:MM:SS.
std::string LocalTimeText();

}  // namespace platform::win32
