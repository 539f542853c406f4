#include "platform/regular_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/files.h"

namespace platform {
namespace {

int OpenRegular(const std::string& path, int flags, FileOutcome& outcome) {
    outcome = FileOutcome{};
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        // O_NOFOLLOW reports a link at the path as ELOOP; a FIFO without a reader as ENXIO.
        if (error == ELOOP || error == ENXIO) {
            outcome.Refused = true;
            outcome.Reason = error == ELOOP ? "it is a symbolic link" : "it is not a regular file";
        } else {
            outcome.Reason = std::strerror(error);
        }
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        outcome.Refused = true;
        outcome.Reason = "it is not a regular file";
        return -1;
    }
    // Blocking again: a regular file never waits, and a child that inherits it expects that.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    outcome.Ok = true;
    return fd;
}

}  // namespace

int OpenForAppend(const std::string& path, FileOutcome& outcome) {
    return OpenRegular(path, O_WRONLY | O_APPEND | O_CREAT, outcome);
}

int OpenForReading(const std::string& path, FileOutcome& outcome) {
    return OpenRegular(path, O_RDONLY, outcome);
}

FileOutcome AppendToFile(const std::string& path, std::string_view data) {
    FileOutcome outcome;
    const int fd = OpenForAppend(path, outcome);
    if (fd < 0) {
        return outcome;
    }
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            outcome.Ok = false;
            outcome.Reason = n < 0 ? std::strerror(errno) : "nothing was written";
            break;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    if (::close(fd) != 0 && outcome.Ok) {
        outcome.Ok = false;
        outcome.Reason = std::strerror(errno);
    }
    return outcome;
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

unsigned UserFileMode() {
    // Read from /proc: umask() itself can only be read by setting it, which races other threads.
    mode_t mask = 022;
    std::string status;
    if (base::ReadWholeFile("/proc/self/status", status)) {
        const auto at = status.find("\nUmask:");
        if (at != std::string::npos) {
            unsigned value = 0;
            if (std::sscanf(status.c_str() + at + 7, " %o", &value) == 1) {
                mask = value & 0777;
            }
        }
    } else {
        mask = ::umask(022);
        ::umask(mask);
    }
    return 0666u & ~unsigned{mask};
}

bool MakePrivateFolders(const std::string& folder) {
    if (folder.empty()) {
        return false;
    }
    std::string path;
    size_t start = 0;
    while (start <= folder.size()) {
        size_t end = folder.find('/', start);
        if (end == std::string::npos) {
            end = folder.size();
        }
        path = folder.substr(0, end);
        if (!path.empty() && end > start) {
            if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
        start = end + 1;
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;  // the reason a caller reports
        return false;
    }
    return true;
}

}  // namespace platform
