#pragma once
#include <string>
#include <vector>

#include "platform/instance_lock.h"

namespace platform {

// flock on "<folder>/launcher-<key>.lock" in the first of `folders` that can hold the file; the file
// holds the holder's pid for the message of the next one. The descriptor is close-on-exec, so a
// server started by the launcher never keeps the lock after it.
class FileInstanceLock : public InstanceLock {
  public:
    explicit FileInstanceLock(std::vector<std::string> folders);
    ~FileInstanceLock() override;
    FileInstanceLock(const FileInstanceLock&) = delete;
    FileInstanceLock& operator=(const FileInstanceLock&) = delete;

    InstanceLockResult Acquire(std::string_view key) override;

    // The settings folder (that of the settings file), then $XDG_RUNTIME_DIR/tamix-launcher.
    static std::vector<std::string> DefaultFolders();

  private:
    std::vector<std::string> folders_;
    int fd_ = -1;
};

}  // namespace platform
