#pragma once
#include <string>
#include <vector>

#include "platform/instance_lock.h"

namespace platform {

// flock on "<root>.tamix-launcher.lock", which every user's launcher of the root can open (a user
// who cannot write it opens it for reading: flock needs no more), so one launcher per root whoever
// runs it. Where the root cannot hold the file, "<folder>/launcher-<key>.lock" in the first of
// `folders` that can, as one user's lock. The holder is told by the system's lock table, its user by
// its process; the file also holds the holder's pid where it could write it. The descriptor is
// close-on-exec, so a server started by the launcher never keeps the lock after it.
class FileInstanceLock : public InstanceLock {
  public:
    explicit FileInstanceLock(std::vector<std::string> folders);
    ~FileInstanceLock() override;
    FileInstanceLock(const FileInstanceLock&) = delete;
    FileInstanceLock& operator=(const FileInstanceLock&) = delete;

    InstanceLockResult Acquire(std::string_view key, std::string_view root) override;

    // The lock file in a root.
    static constexpr const char* kRootLockName = ".tamix-launcher.lock";

    // The settings folder (that of the settings file), then $XDG_RUNTIME_DIR/tamix-launcher.
    static std::vector<std::string> DefaultFolders();

  private:
    enum class Try { Held, HeldByAnother, Unusable };
    Try TryFile(const std::string& path, bool shared, InstanceLockResult& result, std::string& reason);

    std::vector<std::string> folders_;
    int fd_ = -1;
};

}  // namespace platform
