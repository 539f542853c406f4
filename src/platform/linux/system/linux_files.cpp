// The file calls of base/system_files.h on Linux.
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/system_files.h"

namespace base {

namespace {

int Fd(const File& file) {
    return static_cast<int>(file.Native());
}

int Result(int returned) {
    return returned == 0 ? 0 : errno;
}

FileType TypeOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileType::Regular;
    }
    if (S_ISDIR(mode)) {
        return FileType::Folder;
    }
    if (S_ISLNK(mode)) {
        return FileType::Link;
    }
    return FileType::Other;
}

FileInfo InfoOf(const struct stat& st) {
    FileInfo info;
    info.Type = TypeOf(st.st_mode);
    info.Size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    info.Mode = unsigned{st.st_mode & 07777};
    info.Owner = {static_cast<std::uint32_t>(st.st_uid), static_cast<std::uint32_t>(st.st_gid)};
    info.ModifiedSeconds = static_cast<std::int64_t>(st.st_mtime);
    info.Identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return info;
}

int AccessFlags(OpenMode mode) {
    switch (mode) {
        case OpenMode::Write:
            return O_WRONLY | O_TRUNC;
        case OpenMode::Append:
            return O_WRONLY | O_APPEND | O_CREAT;
        case OpenMode::Read:
            break;
    }
    return O_RDONLY;
}

}  // namespace

File::~File() {
    if (native_ != kNoFile) {
        ::close(Fd(*this));
    }
}

int File::Close() {
    if (native_ == kNoFile) {
        return 0;
    }
    const int fd = Fd(*this);
    native_ = kNoFile;
    return Result(::close(fd));
}

int PathInfo(const std::string& path, Links links, FileInfo& info) {
    struct stat st {};
    const int got = links == Links::Follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (got != 0) {
        return errno;
    }
    info = InfoOf(st);
    return 0;
}

int OpenedInfo(const File& file, FileInfo& info) {
    struct stat st {};
    if (::fstat(Fd(file), &st) != 0) {
        return errno;
    }
    info = InfoOf(st);
    return 0;
}

int ReadLink(const std::string& path, std::string& target) {
    std::string text(4096, '\0');
    const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
    if (length < 0) {
        return errno;
    }
    if (static_cast<size_t>(length) >= text.size()) {
        return ENAMETOOLONG;
    }
    text.resize(static_cast<size_t>(length));
    target = std::move(text);
    return 0;
}

File OpenFile(const std::string& path, const OpenOptions& options, int& error) {
    int flags = AccessFlags(options.Mode) | O_CLOEXEC | O_NOCTTY;
    if (!options.FollowLinks) {
        flags |= O_NOFOLLOW;
    }
    if (options.RegularOnly) {
        flags |= O_NONBLOCK;
    }
    File file(::open(path.c_str(), flags, 0666));
    if (!file.IsOpen()) {
        error = errno;
        return file;
    }
    if (options.RegularOnly) {
        struct stat st {};
        if (::fstat(Fd(file), &st) != 0 || !S_ISREG(st.st_mode)) {
            error = kNotRegular;
            return File();
        }
        // Blocking again: a regular file never waits, and a child that inherits it expects that.
        const int now = ::fcntl(Fd(file), F_GETFL);
        if (now < 0 || ::fcntl(Fd(file), F_SETFL, now & ~O_NONBLOCK) != 0) {
            error = errno;
            return File();
        }
    }
    error = 0;
    return file;
}

File CreateNewFile(const std::string& path, unsigned mode, int& error) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    File file(::open(path.c_str(), flags, mode_t{mode & 07777}));
    error = file.IsOpen() ? 0 : errno;
    return file;
}

std::int64_t ReadSome(const File& file, char* buffer, std::size_t size, int& error) {
    for (;;) {
        const ssize_t got = ::read(Fd(file), buffer, size);
        if (got >= 0) {
            return got;
        }
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

std::int64_t ReadAt(const File& file, std::uint64_t offset, char* buffer, std::size_t size, int& error) {
    for (;;) {
        const ssize_t got = ::pread(Fd(file), buffer, size, static_cast<off_t>(offset));
        if (got >= 0) {
            return got;
        }
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

int WriteAll(const File& file, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(Fd(file), data.data(), data.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return errno;
        }
        if (written == 0) {
            return EIO;
        }
        data.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
}

std::int64_t CopyRange(const File& from, std::uint64_t offset, const File& to, std::uint64_t length,
                       int& error) {
    constexpr std::size_t kChunk = 64 * 1024;
    auto in = static_cast<off_t>(offset);
    std::uint64_t copied = 0;
    bool inKernel = true;
    while (copied < length) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length - copied, 1 << 30));
        if (inKernel) {
            const ssize_t n = ::copy_file_range(Fd(from), &in, Fd(to), nullptr, want, 0);
            if (n > 0) {
                copied += static_cast<std::uint64_t>(n);
                continue;
            }
            if (n == 0) {
                break;
            }
            if (errno == EINTR) {
                continue;
            }
            // Older kernels, other file systems, across file systems: copied by hand.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
                errno != EPERM) {
                error = errno;
                return -1;
            }
            inKernel = false;
        }
        char buffer[kChunk];
        const ssize_t got = ::pread(Fd(from), buffer, std::min(want, kChunk), in);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = errno;
            return -1;
        }
        if (got == 0) {
            break;
        }
        if (const int failed = WriteAll(to, std::string_view(buffer, static_cast<std::size_t>(got)));
            failed != 0) {
            error = failed;
            return -1;
        }
        in += got;
        copied += static_cast<std::uint64_t>(got);
    }
    return static_cast<std::int64_t>(copied);
}

int Truncate(const File& file) {
    return Result(::ftruncate(Fd(file), 0));
}

int TruncateTo(const File& file, std::uint64_t size) {
    return Result(::ftruncate(Fd(file), static_cast<off_t>(size)));
}

bool TryLock(const File& file) {
    return ::flock(Fd(file), LOCK_EX | LOCK_NB) == 0;
}

int SetOwner(const File& file, const FileOwner& owner) {
    return Result(::fchown(Fd(file), static_cast<uid_t>(owner.User), static_cast<gid_t>(owner.Group)));
}

int SetMode(const File& file, unsigned mode) {
    return Result(::fchmod(Fd(file), mode_t{mode & 07777}));
}

int CopyTimes(const File& from, const File& to) {
    struct stat source {};
    if (::fstat(Fd(from), &source) != 0) {
        return errno;
    }
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    return Result(::futimens(Fd(to), times));
}

int FlushToDisk(const File& file) {
    return Result(::fsync(Fd(file)));
}

int RenameFile(const std::string& from, const std::string& to, bool replace) {
    if (replace) {
        return Result(::rename(from.c_str(), to.c_str()));
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // File systems without RENAME_NOREPLACE: link() refuses an existing name as well.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    ::unlink(from.c_str());
    return 0;
}

int RemoveFile(const std::string& path) {
    return Result(::unlink(path.c_str()));
}

void FlushFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

int MakeFolder(const std::string& path, unsigned mode) {
    return Result(::mkdir(path.c_str(), mode_t{mode & 07777}));
}

bool IsProgramHeader(std::string_view head) {
    return head.starts_with(
               "\x7f"
               "ELF") ||
           head.starts_with("#!");
}

unsigned DefaultFileMode() {
    // Read from /proc: umask() itself can only be read by setting it, which races other threads.
    mode_t mask = 022;
    bool found = false;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned value = 0;
        while (!found && std::fgets(line, sizeof line, status) != nullptr) {
            found = std::sscanf(line, "Umask: %o", &value) == 1;
        }
        std::fclose(status);
        if (found) {
            mask = mode_t{value & 0777};
        }
    }
    if (!found) {
        mask = ::umask(022);
        ::umask(mask);
    }
    return 0666u & ~unsigned{mask};
}

}  // namespace base
