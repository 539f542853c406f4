#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct InstanceLockResult {
    bool Held = false;       // this process holds the lock now
    uint32_t HolderPid = 0;  // when not held: the launcher that holds it (0 when it cannot be told)
    std::string HolderUser;  // and its user's name, when it can be told
    std::string Error;       // when not held and nobody holds it: why it could not be had
    std::string Notice;      // when held: how it keeps out less than it should, "" when it does not
};

// One launcher per installation, whichever user starts it: a lock of the installation (its root,
// with the trailing separator; its settings key names it where the root cannot hold it), held until
// the process ends. A lock of the system's on an open file, so a launcher that crashes or is killed
// cannot leave it behind.
class InstanceLock {
  public:
    virtual ~InstanceLock() = default;
    virtual InstanceLockResult Acquire(std::string_view key, std::string_view root) = 0;
};

}  // namespace platform
