#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "base/waitable.h"

namespace platform {

// The five priorities the operator chooses from (Prior(i)), lowest first.
enum class PriorityLevel { Idle, BelowNormal, Normal, AboveNormal, High };

// One entry of a process-table snapshot, in the table's own order.
struct ProcessEntry {
    uint32_t Pid = 0;
    std::string ExeName;  // file name of the executable, e.g. "map-server"
    std::string ExePath;  // full path when readable, else empty
    // Killed and closing: its executable is already released, so nothing tells its folder, but its
    // files and ports may still be open for a moment. Named by its comm.
    bool Ending = false;
    // What else tells whose it is (see ServerRootMembership): this launcher started or killed it;
    // and, when ExePath is empty, its owner and working folder where they can be read.
    bool ByThisLauncher = false;
    bool OwnerIsLauncherUser = false;
    std::string WorkingDir;
};

// Executable names compare as on Windows: ignoring case.
inline bool SameExeName(std::string_view a, std::string_view b) {
    return base::EqualsIgnoreCase(a, b);
}

// What a priority change did.
struct PriorityResult {
    std::string Error;  // why the system refused it, empty when it was set (or the process is gone)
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
    // The entries of Snapshot() whose ExeName is one of `exeNames` (SameExeName), in table order,
    // kernel threads left out (none is ever a server). A real table can answer this without reading
    // every process in full.
    virtual std::vector<ProcessEntry> FindByNames(std::span<const std::string_view> exeNames) {
        std::vector<ProcessEntry> found;
        for (auto& entry : Snapshot()) {
            if (std::any_of(exeNames.begin(), exeNames.end(),
                            [&](std::string_view name) { return SameExeName(entry.ExeName, name); })) {
                found.push_back(std::move(entry));
            }
        }
        return found;
    }
    std::vector<ProcessEntry> FindByName(std::string_view exeName) { return FindByNames({&exeName, 1}); }
    // The hard kill (SIGKILL): the process ends without saving.
    virtual bool Terminate(uint32_t pid) = 0;
    // Asks the process to end (SIGTERM): the servers save their data first.
    virtual bool AskToEnd(uint32_t pid) { return Terminate(pid); }
    // A waitable that becomes readable when the process ends (a process file descriptor, also
    // for a process this launcher did not start); invalid where the system has none. Closed with
    // CloseEndWatch.
    virtual base::Waitable WatchEnd(uint32_t pid) {
        (void)pid;
        return {};
    }
    virtual void CloseEndWatch(base::Waitable end) { (void)end; }
    // Whether the process of a WatchEnd waitable has ended, told at once and without looking the
    // process up, so a pid given out again cannot pass for it; nullopt when the waitable cannot say.
    virtual std::optional<bool> HasEnded(base::Waitable end) {
        (void)end;
        return std::nullopt;
    }
    // Sets the scheduling priority of every thread of the process. A refusal (an unprivileged
    // launcher raising a priority) is told with its reason; a process already gone is not.
    virtual PriorityResult SetPriority(uint32_t pid, PriorityLevel level) = 0;
    // The level the process runs at now, nullopt when it cannot be read or is none of the levels.
    virtual std::optional<PriorityLevel> PriorityOf(uint32_t pid) {
        (void)pid;
        return std::nullopt;
    }
    // Starts `path` without a shell and without arguments, detached in its own session, in the
    // folder that holds it (the server root), with its output appended to `captureFile` after a
    // start line (see console_capture.h).
    virtual SpawnResult Spawn(const std::string& path, const std::string& captureFile) = 0;
    // Collects exited children so none lingers as a zombie.
    virtual void Reap() = 0;
    // Rotates the capture file of a running process it started once the file has reached its bound
    // (see console_capture.h). The milliseconds until it is to be looked at again, sooner the faster
    // the file grows; none when the process is not such a child (any more).
    virtual std::optional<int64_t> CheckCapture(uint32_t pid) {
        (void)pid;
        return std::nullopt;
    }
    // A waitable that turns readable when the capture file of a running process it started is
    // written to, so that a quiet server's file needs no look on a timer; invalid where the system
    // cannot tell. The caller owns it: ClearCaptureGrowth before each CheckCapture (what is written
    // after that makes it readable again), CloseCaptureGrowth when done.
    virtual base::Waitable WatchCaptureGrowth(uint32_t pid) {
        (void)pid;
        return {};
    }
    virtual void ClearCaptureGrowth(base::Waitable growth) { (void)growth; }
    virtual void CloseCaptureGrowth(base::Waitable growth) { (void)growth; }
    // The pid of the calling process, which is in every snapshot; 0 when unknown.
    virtual uint32_t OwnPid() { return 0; }
    // The full path of the calling process's executable; empty when unknown.
    virtual std::string OwnExecutable() { return {}; }
    // The scheduling niceness of the process (-20 .. 19), nullopt when it cannot be read.
    virtual std::optional<int> NiceValue(uint32_t pid) {
        (void)pid;
        return std::nullopt;
    }
};

}  // namespace platform
