#include "platform/linux/file_instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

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

InstanceLockResult FileInstanceLock::Acquire(std::string_view key) {
    InstanceLockResult result;
    if (fd_ >= 0) {
        result.Held = true;
        return result;
    }
    std::string reasons;
    for (const std::string& folder : folders_) {
        const std::string path = folder + "/launcher-" + std::string(key) + ".lock";
        MakePrivateFolders(folder);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) {
            reasons += (reasons.empty() ? "" : "; ") + path + ": " + std::strerror(errno);
            continue;
        }
        int rc;
        while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            const int error = errno;
            if (error == EWOULDBLOCK) {
                result.HolderPid = ReadHolderPid(fd);
                ::close(fd);
                result.Error.clear();
                return result;
            }
            reasons += (reasons.empty() ? "" : "; ") + path + ": " + std::strerror(error);
            ::close(fd);
            continue;
        }
        // Written over the old pid, then cut to length: a cut to zero would make the file system
        // write the file out when the launcher ends (ext4's replace-by-truncate safeguard).
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size())) {
            ::ftruncate(fd, static_cast<off_t>(pid.size()));
        }
        fd_ = fd;
        result.Held = true;
        return result;
    }
    result.Error = reasons.empty() ? "no folder to keep it in" : reasons;
    return result;
}

}  // namespace platform
