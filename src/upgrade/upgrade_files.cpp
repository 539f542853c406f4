#include "upgrade/upgrade_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tamix {

namespace {

std::string Reason(int err) {
    return std::strerror(err);
}

bool Fail(std::string& error, const char* what, const std::string& path, const std::string& reason) {
    error = std::string(what) + " " + path + ": " + reason;
    return false;
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now, so a failing close (a delayed write error) is seen.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the open source into the open target; false with the reason and which side failed.
bool CopyContent(int in, int out, bool& readFailed) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            readFailed = true;
            return false;
        }
        if (!WriteAll(out, buffer, static_cast<size_t>(n))) {
            readFailed = false;
            return false;
        }
    }
}

void SyncFolder(const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

std::string LocalDateTimeText(std::time_t when) {
    std::tm parts{};
    ::localtime_r(&when, &parts);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return buffer;
}

bool CopyFileAtomically(const std::string& from, const std::string& to, std::string& error) {
    // Not blocking: a pipe named as the source must not hang the launcher.
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat source {};
    if (in.get() < 0 || ::fstat(in.get(), &source) != 0) {
        return Fail(error, "cannot read", from, Reason(errno));
    }
    if (!S_ISREG(source.st_mode)) {
        return Fail(error, "cannot read", from, "not a regular file");
    }
    if (::fcntl(in.get(), F_SETFL, 0) != 0) {
        return Fail(error, "cannot read", from, Reason(errno));
    }

    struct stat old {};
    const bool replacing = ::stat(to.c_str(), &old) == 0;
    if (!replacing && errno != ENOENT) {
        return Fail(error, "cannot replace", to, Reason(errno));
    }
    if (replacing && S_ISDIR(old.st_mode)) {
        return Fail(error, "cannot replace", to, Reason(EISDIR));
    }

    const std::filesystem::path target(to);
    std::string folder = target.parent_path().string();
    if (folder.empty()) {
        folder = ".";
    }
    std::string temp = folder + "/." + target.filename().string() + ".upgrade-XXXXXX";
    Fd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (out.get() < 0) {
        return Fail(error, "cannot write", to, Reason(errno));
    }

    bool ok = false;
    bool readFailed = false;
    if (!CopyContent(in.get(), out.get(), readFailed)) {
        Fail(error, readFailed ? "cannot read" : "cannot write", readFailed ? from : to, Reason(errno));
    } else {
        struct stat written {};
        const mode_t mode = (replacing ? old.st_mode : source.st_mode) & 07777;
        const struct timespec times[2] = {source.st_atim, source.st_mtim};
        if (::fstat(out.get(), &written) != 0) {
            Fail(error, "cannot write", to, Reason(errno));
        } else if (replacing && (written.st_uid != old.st_uid || written.st_gid != old.st_gid) &&
                   ::fchown(out.get(), old.st_uid, old.st_gid) != 0) {
            Fail(error, "cannot keep the owner of", to, Reason(errno));
        } else if (::fchmod(out.get(), mode) != 0 || ::futimens(out.get(), times) != 0 ||
                   ::fsync(out.get()) != 0) {
            Fail(error, "cannot write", to, Reason(errno));
        } else if (!out.Close()) {
            Fail(error, "cannot write", to, Reason(errno));
        } else if (::rename(temp.c_str(), to.c_str()) != 0) {
            Fail(error, "cannot replace", to, Reason(errno));
        } else {
            ok = true;
        }
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

bool DiskUpgradeFiles::FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DiskUpgradeFiles::FolderExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DiskUpgradeFiles::LastModified(const std::string& path, std::string& text, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return Fail(error, "cannot read the time of", path, Reason(errno));
    }
    text = LocalDateTimeText(st.st_mtime);
    return true;
}

bool DiskUpgradeFiles::CreateFolder(const std::string& path, std::string& error) {
    if (::mkdir(path.c_str(), 0777) != 0) {
        return Fail(error, "cannot create folder", path, Reason(errno));
    }
    return true;
}

bool DiskUpgradeFiles::CopyReplacing(const std::string& from, const std::string& to, std::string& error) {
    return CopyFileAtomically(from, to, error);
}

}  // namespace tamix
