#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One entry of a process-table snapshot, in the table's own order.
struct ProcessEntry {
    uint32_t Pid = 0;
    std::string ExeName;  // file name of the executable, e.g. "map-server"
    std::string ExePath;  // full path when readable, else empty
};

struct SpawnResult {
    uint32_t Pid = 0;   // 0 when the start failed
    std::string Error;  // why, when it failed
};

// Processes of the machine. Implementations never throw; failures are silent unless a result says so.
class Processes {
  public:
    virtual ~Processes() = default;
    virtual std::vector<ProcessEntry> Snapshot() = 0;
    virtual bool Terminate(uint32_t pid) = 0;
    // Sets the scheduling priority from a Windows-style priority class value (0x40, 0x4000, 0x20,
    // 0x8000, 0x80); other values change nothing.
    virtual void SetPriorityClass(uint32_t pid, uint32_t priorityClass) = 0;
    // Starts `path` without a shell and without arguments, detached in its own session, with its
    // output appended to `captureFile`.
    virtual SpawnResult Spawn(const std::string& path, const std::string& captureFile) = 0;
    // Collects exited children so none lingers as a zombie.
    virtual void Reap() = 0;
    // The scheduling niceness of the process (-20 .. 19), nullopt when it cannot be read.
    virtual std::optional<int> NiceValue(uint32_t pid) {
        (void)pid;
        return std::nullopt;
    }
};

}  // namespace platform
