#include "docstore/file_helpers.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "docstore/event_log.h"

namespace docstore {

namespace {

std::string TemporaryName(const std::string& folder, const std::string& base) {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(generator()));
    return folder + "/." + base + ".tmp" + suffix;
}

bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        content.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Puts the finished temporary file in place; without overwrite an existing file is never replaced, even
// one created after the caller's check.
bool Publish(const std::string& temporary, const std::string& target, bool overwrite) {
    if (overwrite) {
        return ::rename(temporary.c_str(), target.c_str()) == 0;
    }
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    if (::link(temporary.c_str(), target.c_str()) != 0) {
        return false;
    }
    ::unlink(temporary.c_str());
    return true;
}

void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool ReplaceFileAtomically(const std::string& path, std::string_view content, bool overwrite, int& error,
                           std::string& description) {
    auto fail = [&](int number) {
        error = number;
        description = std::strerror(number);
        return false;
    };
    if (path.empty()) {
        return fail(ENOENT);
    }
    // A symbolic link stays a link: the file it points to is the one replaced.
    std::string target = path;
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(target.c_str(), resolved) != nullptr) {
            target = resolved;
        }
    }
    bool hasOld = false;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) {
            return fail(EISDIR);
        }
        if (!overwrite) {
            return fail(EEXIST);
        }
        if (!S_ISREG(old.st_mode)) {
            // A device or a pipe is written to, not replaced by a regular file.
            int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0) {
                return fail(errno);
            }
            bool written = WriteAll(fd, content);
            int number = errno;
            ::close(fd);
            return written ? true : fail(number);
        }
        hasOld = true;
    }
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) {
        return fail(EISDIR);
    }

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryName(folder, base);
        // 0666 under the umask, as a plain new file would get.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return fail(errno);
        }
    }
    if (fd < 0) {
        return fail(EEXIST);
    }
    auto abandon = [&](int number) {
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(temporary.c_str());
        return fail(number);
    };
    if (hasOld) {
        // Keep the old file's permissions, and its owner where we may set it; set-id bits only then.
        bool sameOwner = ::fchown(fd, old.st_uid, old.st_gid) == 0;
        ::fchmod(fd, old.st_mode & (sameOwner ? 07777 : 0777));
    }
    if (!WriteAll(fd, content) || ::fsync(fd) != 0) {
        return abandon(errno);
    }
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) {
        return abandon(errno);
    }
    if (!Publish(temporary, target, overwrite)) {
        return abandon(errno);
    }
    SyncFolder(folder);
    return true;
}

bool StringToFile(std::string_view FileName, std::string_view Text, bool Overwrite) {
    std::string path(FileName);
    struct stat info {};
    if (!Overwrite && ::lstat(path.c_str(), &info) == 0) {
        WriteEventLog("StringToFile: File already exists (" + path + ")");
        return false;
    }
    int error = 0;
    std::string description;
    if (ReplaceFileAtomically(path, Text, Overwrite, error, description)) {
        return true;
    }
    if (!Overwrite && error == EEXIST) {
        WriteEventLog("StringToFile: File already exists (" + path + ")");
    } else {
        WriteEventLog("StringToFile: Error " + std::to_string(error) + "\r\n" + description);
    }
    return false;
}

}  // namespace docstore
