#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace platform::procfs {

// Small readers of /proc/PID files, written for a walk over thousands of processes.

// The whole of a small file (up to 4 KiB), nullopt when it cannot be opened.
std::optional<std::string> ReadSmallFile(const char* path);

// The fields of /proc/PID/stat that the launcher needs.
struct StatLine {
    std::string Comm;
    char State = '?';
    uint32_t Flags = 0;
    int Nice = 0;
    uint64_t StartTime = 0;  // clock ticks after boot: with the pid, one process for good
};
std::optional<StatLine> ParseStat(const std::string& text);
std::optional<StatLine> ReadStat(uint32_t pid);

// The target of /proc/PID/exe without the " (deleted)" mark of a replaced file; empty when unreadable,
// with the errno of the failure in `error` when given.
std::string ReadExeLink(uint32_t pid, int* error = nullptr);

// /proc/PID/comm without its newline, the same name as the comm of the stat line unless the kernel
// escaped a special character (then it holds a backslash); empty when unreadable.
std::string ReadComm(uint32_t pid);

std::string BaseName(const std::string& path);

// The real uid of the process (the "Uid:" line of /proc/PID/status), nullopt when unreadable.
std::optional<uint32_t> ReadRealUid(uint32_t pid);
// The target of /proc/PID/cwd, empty when unreadable.
std::string ReadCwdLink(uint32_t pid);

// A process that has ended but not been collected, or is being torn down.
inline bool IsGone(char state) {
    return state == 'Z' || state == 'X' || state == 'x';
}

}  // namespace platform::procfs
