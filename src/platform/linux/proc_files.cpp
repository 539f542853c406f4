/*
 * Turns what the kernel shows under /proc/PID into plain values, one process for each call, with
 * no state kept in between. The stat, status and comm files are read into a stack buffer and
 * picked apart by hand, while the exe and cwd links are resolved with readlink and never opened.
 * Failure comes back as nullopt or an empty string, so a process that ends between two calls is an
 * ordinary result for the caller.
 */
#include "platform/linux/proc_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

namespace platform::procfs {

std::optional<std::string> ReadSmallFile(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    char buf[4096];
    std::size_t used = 0;
    // A read may return less than was asked for, so it goes on until the end, an error or a full
    // buffer. What came before an error is still returned.
    while (used < sizeof buf) {
        const ssize_t n = ::read(fd, buf + used, sizeof buf - used);
        if (n <= 0) {
            break;
        }
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return std::string(buf, used);
}

std::optional<StatLine> ParseStat(const std::string& text) {
    // "pid (comm) S ppid ..."; comm may itself hold blanks and parentheses, so look for the last ")".
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return std::nullopt;
    }
    StatLine stat;
    // For "7 (a) b) S 1" open is 2 and close is 7, so the 4 characters "a) b" are the comm.
    stat.Comm = text.substr(open + 1, close - open - 1);
    // Fields after the comm, counted from the state (0): flags is 6, nice is 16.
    const char* p = text.data() + close + 1;
    const char* end = text.data() + text.size();
    int field = -1;
    while (p < end && field < 19) {
        while (p < end && *p == ' ') {
            ++p;
        }
        const char* start = p;
        while (p < end && *p != ' ' && *p != '\n') {
            ++p;
        }
        // A newline is not skipped as a blank, so at the line's end no field starts and the loop
        // must stop here.
        if (start == p) {
            break;
        }
        ++field;
        if (field == 0) {
            stat.State = *start;
        } else if (field == 6) {
            std::from_chars(start, p, stat.Flags);
        } else if (field == 16) {
            std::from_chars(start, p, stat.Nice);
        } else if (field == 19) {
            std::from_chars(start, p, stat.StartTime);
        }
    }
    // Nothing after the comm means no state. A line cut later still counts, and its absent fields
    // keep their defaults.
    if (field < 0) {
        return std::nullopt;
    }
    return stat;
}

std::optional<StatLine> ReadStat(uint32_t pid) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
    auto text = ReadSmallFile(path);
    if (!text) {
        return std::nullopt;
    }
    return ParseStat(*text);
}

std::string ReadExeLink(uint32_t pid, int* error) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%u/exe", pid);
    char target[4096];
    const ssize_t n = ::readlink(path, target, sizeof target);
    // readlink cuts a long target silently and adds no NUL, so a completely filled buffer is taken
    // as cut.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) {
        if (error) {
            *error = n < 0 ? errno : ENAMETOOLONG;
        }
        return {};
    }
    std::string exe(target, static_cast<std::size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";
    // "/opt/srv (deleted)" loses 10 characters and becomes "/opt/srv".
    if (exe.size() > kDeleted.size() && exe.ends_with(kDeleted)) {
        exe.resize(exe.size() - kDeleted.size());
    }
    return exe;
}

std::string ReadComm(uint32_t pid) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%u/comm", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n <= 0) {
        return {};
    }
    std::string comm(buf, static_cast<std::size_t>(n));
    if (comm.back() == '\n') {
        comm.pop_back();
    }
    return comm;
}

std::optional<uint32_t> ReadRealUid(uint32_t pid) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%u/status", pid);
    auto text = ReadSmallFile(path);
    if (!text) {
        return std::nullopt;
    }
    // The leading newline ties the match to the start of a line; the 5 added below steps over
    // "\nUid:".
    const auto at = text->find("\nUid:");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const char* p = text->data() + at + 5;
    const char* end = text->data() + text->size();
    while (p < end && (*p == ' ' || *p == '\t')) {
        ++p;
    }
    // from_chars skips no blanks, hence the loop above; it stops after the first number, the real
    // uid.
    uint32_t uid = 0;
    if (std::from_chars(p, end, uid).ec != std::errc()) {
        return std::nullopt;
    }
    return uid;
}

std::string ReadCwdLink(uint32_t pid) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%u/cwd", pid);
    char target[4096];
    const ssize_t n = ::readlink(path, target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) {
        return {};
    }
    return std::string(target, static_cast<std::size_t>(n));
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    // A path that ends in a slash gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace platform::procfs
