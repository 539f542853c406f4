#include "base/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace base {

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel's own limit on a path's links

FileResult Failed(FileStep step, int error) {
    return FileResult{error, step};
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// The file a path names once its symbolic links are followed. A link that points nowhere still names
// the file to create, so the link survives the first write too.
FileResult FollowLinks(std::string& path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return {};
        }
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            return Failed(FileStep::Open, errno);
        }
        if (static_cast<size_t>(length) >= target.size()) {
            return Failed(FileStep::Open, ENAMETOOLONG);
        }
        target.resize(static_cast<size_t>(length));
        path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    return Failed(FileStep::Open, ELOOP);
}

std::string TemporaryName(const std::string& folder, const std::string& name) {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(generator()));
    return folder + "/." + name + ".tmp" + suffix;
}

// Without overwrite an existing file is never replaced, even one created after the caller's check.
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
    // File systems without RENAME_NOREPLACE: link() refuses an existing name as well.
    if (::link(temporary.c_str(), target.c_str()) != 0) {
        return false;
    }
    ::unlink(temporary.c_str());
    return true;
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The content, or the source file's bytes from its offset on; the step that failed.
FileResult WriteContent(int fd, std::string_view content, int sourceFd) {
    if (sourceFd < 0) {
        return WriteAll(fd, content) ? FileResult{} : Failed(FileStep::Write, errno);
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(sourceFd, buffer, sizeof buffer);
        if (got == 0) {
            return {};
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failed(FileStep::Read, errno);
        }
        if (!WriteAll(fd, std::string_view(buffer, static_cast<size_t>(got)))) {
            return Failed(FileStep::Write, errno);
        }
    }
}

FileResult WriteInPlace(const std::string& path, std::string_view content, int sourceFd) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return Failed(FileStep::Open, errno);
    }
    const FileResult written = WriteContent(fd, content, sourceFd);
    ::close(fd);
    return written;
}

}  // namespace

std::string FileResult::Reason() const {
    return std::strerror(Error);
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        data.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

FileResult ReadWholeFile(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Failed(FileStep::Open, errno);
    }
    std::string content;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        content.reserve(static_cast<size_t>(info.st_size));
    }
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            return Failed(FileStep::Read, error);
        }
        content.append(chunk, static_cast<size_t>(got));
    }
    ::close(fd);
    text = std::move(content);
    return {};
}

FileResult ReplaceFile(const std::string& path, std::string_view content, const ReplaceOptions& options) {
    if (path.empty()) {
        return Failed(FileStep::Open, ENOENT);
    }
    std::string target = path;
    struct stat link {};
    const bool isLink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    if (options.FollowLinks || !isLink) {
        if (FileResult followed = FollowLinks(target); !followed) {
            return followed;
        }
    }
    bool hasOld = false;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode) && (options.FollowLinks || !isLink)) {
            return Failed(FileStep::Open, EISDIR);
        }
        if (!options.Overwrite) {
            return Failed(FileStep::Open, EEXIST);
        }
        if (isLink && !options.FollowLinks) {
            // The link's own place is replaced; what it pointed to only lends its mode and owner.
            hasOld = S_ISREG(old.st_mode);
        } else if (!S_ISREG(old.st_mode)) {
            return WriteInPlace(target, content, options.SourceFd);
        } else {
            hasOld = true;
        }
    } else if (!options.Overwrite && isLink) {
        return Failed(FileStep::Open, EEXIST);
    }
    const std::string folder = FolderOf(target);
    const std::string name = target.substr(target.rfind('/') + 1);
    if (name.empty()) {
        return Failed(FileStep::Open, EISDIR);
    }

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryName(folder, name);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    mode_t{options.NewFileMode & 07777});
        if (fd < 0 && errno != EEXIST) {
            return Failed(FileStep::Open, errno);
        }
    }
    if (fd < 0) {
        return Failed(FileStep::Open, EEXIST);
    }
    // Held while the temporary exists, so a cleaner of stale temporaries leaves this one alone.
    ::flock(fd, LOCK_EX | LOCK_NB);
    auto abandon = [&](FileStep step, int error) {
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(temporary.c_str());
        return Failed(step, error);
    };
    if (hasOld) {
        // chown clears the set-id bits, so the mode comes after it; without the owner they are dropped.
        const bool sameOwner = ::fchown(fd, old.st_uid, old.st_gid) == 0;
        if (!sameOwner && options.RequireOwner) {
            return abandon(FileStep::Owner, errno);
        }
        if (::fchmod(fd, old.st_mode & (sameOwner ? 07777 : 0777)) != 0) {
            return abandon(FileStep::Write, errno);
        }
    }
    if (FileResult written = WriteContent(fd, content, options.SourceFd); !written) {
        return abandon(written.Step, written.Error);
    }
    if (options.SourceFd >= 0 && options.KeepSourceTimes) {
        struct stat source {};
        if (::fstat(options.SourceFd, &source) != 0) {
            return abandon(FileStep::Read, errno);
        }
        const struct timespec times[2] = {source.st_atim, source.st_mtim};
        if (::futimens(fd, times) != 0) {
            return abandon(FileStep::Write, errno);
        }
    }
    if (::fsync(fd) != 0) {
        return abandon(FileStep::Write, errno);
    }
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) {
        return abandon(FileStep::Write, errno);
    }
    if (!Publish(temporary, target, options.Overwrite)) {
        return abandon(FileStep::Rename, errno);
    }
    SyncFolder(folder);
    return {};
}

}  // namespace base
