#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/instance_lock.h"

namespace platform {

// A named mutex in the Global\ namespace, so one launcher per root whichever user or session runs
// it; its security descriptor lets every user open it. The name is a hash of the root as the system
// resolves it (its real path, case folded: "C:\Servers\" and "c:\servers\" are one root), or of the
// settings key when there is no root. A launcher that crashes or is killed leaves the mutex
// abandoned, which the next one takes. The holder keeps its pid and user name in a small named file
// mapping beside the mutex, for the launcher it keeps out. Where the Global\ namespace is refused,
// the mutex (or the mapping, which needs SeCreateGlobalPrivilege there) falls back to the session's
// Local\ one, and the result's Notice says so. A mutex belongs to the thread that took it and is
// abandoned when that thread ends: Acquire is called from the main thread.
class Win32InstanceLock : public InstanceLock {
  public:
    // `space` is the namespace tried first ("Global\\"); another one only for tests.
    explicit Win32InstanceLock(std::string space = "Global\\");
    ~Win32InstanceLock() override;
    Win32InstanceLock(const Win32InstanceLock&) = delete;
    Win32InstanceLock& operator=(const Win32InstanceLock&) = delete;

    InstanceLockResult Acquire(std::string_view key, std::string_view root) override;

    // "Tamix-Launcher-<16 hexadecimal digits>", without the namespace.
    static std::string ObjectName(std::string_view key, std::string_view root);

  private:
    // Writes this process's pid and user into the holder mapping; a note when only Local\ took it.
    void TellHolder(const std::wstring& name, std::string& notice);

    std::wstring space_;       // the namespace tried first
    void* mutex_ = nullptr;    // HANDLE
    void* mapping_ = nullptr;  // HANDLE
};

std::unique_ptr<InstanceLock> MakeWin32InstanceLock();

}  // namespace platform
