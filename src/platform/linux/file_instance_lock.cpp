#include "platform/linux/file_instance_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "base/files.h"
#include "platform/linux/registry_hive.h"
#include "platform/regular_files.h"

namespace platform {

namespace {

// The holder writes its pid just after it took the lock: a moment is allowed for that.
uint32_t ReadHolderPid(int fd) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        char text[32] = {};
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        if (n > 0) {
            char* end = nullptr;
            const unsigned long pid = std::strtoul(text, &end, 10);
            if (end != text && pid > 0 && pid <= 0x7FFFFFFFul) {
                return static_cast<uint32_t>(pid);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// The process that holds an flock on the file, from the system's lock table: right whoever wrote
// the pid file last (a reader of another user cannot write it). 0 when it cannot be told.
uint32_t LockHolder(const struct stat& file) {
    std::ifstream locks("/proc/locks");
    std::string line;
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(file.st_dev), minor(file.st_dev),
                  static_cast<unsigned long long>(file.st_ino));
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234567 0 EOF"
        std::istringstream words(line);
        std::string number, kind, advisory, mode, pid, inode;
        if (!(words >> number >> kind >> advisory >> mode >> pid >> inode) || kind != "FLOCK" ||
            inode != wanted) {
            continue;
        }
        char* end = nullptr;
        const unsigned long value = std::strtoul(pid.c_str(), &end, 10);
        if (end != pid.c_str() && value > 0 && value <= 0x7FFFFFFFul) {
            return static_cast<uint32_t>(value);
        }
    }
    return 0;
}

// The name of the user a process runs as, "" when it cannot be told.
std::string UserOfProcess(uint32_t pid) {
    struct stat info {};
    if (pid == 0 || ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) != 0) {
        return {};
    }
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(info.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return "uid " + std::to_string(info.st_uid);
}

}  // namespace

FileInstanceLock::FileInstanceLock(std::vector<std::string> folders) : folders_(std::move(folders)) {}

FileInstanceLock::~FileInstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::vector<std::string> FileInstanceLock::DefaultFolders() {
    std::vector<std::string> folders;
    const std::string settings = std::filesystem::path(RegistryHive::DefaultPath()).parent_path().string();
    if (!settings.empty()) {
        folders.push_back(settings);
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
        folders.push_back(std::string(runtime) + "/tamix-launcher");
    }
    return folders;
}

FileInstanceLock::Try FileInstanceLock::TryFile(const std::string& path, bool shared,
                                                InstanceLockResult& result, std::string& reason) {
    // Made readable by all when shared: another user's launcher must be able to open it to be kept out.
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | flags, shared ? 0644 : 0600);
    bool writable = fd >= 0;
    if (fd < 0 && shared && errno == EACCES) {
        fd = ::open(path.c_str(), O_RDONLY | flags);
    }
    if (fd < 0) {
        reason = path + ": " + std::strerror(errno);
        return Try::Unusable;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = path + ": not a regular file";
        ::close(fd);
        return Try::Unusable;
    }
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            result.HolderPid = LockHolder(info);
            if (result.HolderPid == 0 && writable) {
                result.HolderPid = ReadHolderPid(fd);
            }
            result.HolderUser = UserOfProcess(result.HolderPid);
            ::close(fd);
            return Try::HeldByAnother;
        }
        reason = path + ": " + std::strerror(error);
        ::close(fd);
        return Try::Unusable;
    }
    if (writable) {
        // Written over the old pid, then cut to length: a cut to zero would make the file system
        // write the file out when the launcher ends (ext4's replace-by-truncate safeguard).
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size())) {
            ::ftruncate(fd, static_cast<off_t>(pid.size()));
        }
    }
    fd_ = fd;
    return Try::Held;
}

InstanceLockResult FileInstanceLock::Acquire(std::string_view key, std::string_view root) {
    InstanceLockResult result;
    if (fd_ >= 0) {
        result.Held = true;
        return result;
    }
    // The root's lock, for every user, first; then the user's own where the root cannot hold one.
    std::vector<std::pair<std::string, bool>> candidates;
    if (!root.empty()) {
        candidates.emplace_back(std::string(root) + kRootLockName, true);
    }
    for (const std::string& folder : folders_) {
        candidates.emplace_back(folder + "/launcher-" + std::string(key) + ".lock", false);
    }
    std::string reasons;
    for (const auto& [path, shared] : candidates) {
        if (!shared) {
            MakePrivateFolders(path.substr(0, path.rfind('/')));
        }
        std::string reason;
        switch (TryFile(path, shared, result, reason)) {
            case Try::Held:
                result.Held = true;
                return result;
            case Try::HeldByAnother:
                return result;
            case Try::Unusable:
                reasons += (reasons.empty() ? "" : "; ") + reason;
                break;
        }
    }
    result.Error = reasons.empty() ? "no folder to keep it in" : reasons;
    return result;
}

}  // namespace platform
