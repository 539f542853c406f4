#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/console_windows.h"
#include "platform/processes.h"

namespace tamix::testing {

// A process table in memory. Processes keep their table order; started ones get the next pid.
// Every process has a console window (id = pid + 100000) unless it was added without one.
class FakeProcesses : public platform::Processes {
  public:
    struct Process {
        uint32_t Pid = 0;
        std::string ExeName;
        std::string ExePath;
        platform::PriorityLevel Priority = platform::PriorityLevel::Normal;
        bool HasWindow = true;
        bool Unkillable = false;
        bool IgnoresAskToEnd = false;  // a hung server never acts on SIGTERM
        // Listed as ending (no executable, see ProcessEntry) for this many more snapshots, then gone.
        std::optional<int> EndingFor;
        bool ByThisLauncher = false;  // started here (Spawn sets it) or killed here
        bool OwnerIsLauncherUser = false;
        std::string WorkingDir;
        // A kill leaves it ending for this many snapshots instead of gone at once.
        std::optional<int> EndsAfterKillIn;
        uint64_t Serial = 0;  // this process for good, whatever its pid
    };

    // Adds a running process; path "" stands for an unreadable executable path (and then nothing
    // else tells whose it is unless the test says so).
    uint32_t Add(const std::string& exeName, const std::string& exePath = "", bool hasWindow = true);
    // A process at the pid an ended one had: the system gave it out again.
    uint32_t AddAt(uint32_t pid, const std::string& exeName, const std::string& exePath = "");
    // The process ends by itself (a crash): it leaves the table.
    void Crash(uint32_t pid);
    Process* Find(uint32_t pid);
    // Pids of the processes with this exact executable name, in table order.
    std::vector<uint32_t> PidsOf(const std::string& exeName) const;

    std::vector<platform::ProcessEntry> Snapshot() override;
    bool Terminate(uint32_t pid) override;
    // Ends the process as Terminate does, unless it ignores the request.
    bool AskToEnd(uint32_t pid) override;
    // Refused with PriorityRefusal as the reason when that is set; the process keeps its level.
    platform::PriorityResult SetPriority(uint32_t pid, platform::PriorityLevel level) override;
    std::optional<platform::PriorityLevel> PriorityOf(uint32_t pid) override;
    std::string PriorityRefusal;
    platform::SpawnResult Spawn(const std::string& path, const std::string& captureFile) override;
    void Reap() override { ++ReapCalls; }
    // Each look at a capture is recorded; the next look is asked for after CaptureCheckDelay while
    // the pid is in the table.
    std::optional<int64_t> CheckCapture(uint32_t pid) override {
        CaptureChecks.push_back(pid);
        return Find(pid) != nullptr ? CaptureCheckDelay : std::nullopt;
    }
    std::optional<int64_t> CaptureCheckDelay;
    std::vector<uint32_t> CaptureChecks;
    uint32_t OwnPid() override { return OwnPidValue; }
    std::string OwnExecutable() override { return OwnExecutableValue; }
    // With WatchEnds set, WatchEnd hands out descriptors (numbers that nothing polls) that tell the
    // end of the process they were opened for, as a process file descriptor does.
    base::Waitable WatchEnd(uint32_t pid) override;
    void CloseEndWatch(base::Waitable end) override { EndWatches.erase(end.Fd()); }
    std::optional<bool> HasEnded(base::Waitable end) override;
    bool WatchEnds = false;
    std::map<int, uint64_t> EndWatches;  // open descriptor -> the serial of its process

    // A start of this path fails with the given reason.
    std::map<std::string, std::string> SpawnFailures;

    struct SpawnCall {
        std::string Path, CaptureFile;
        uint32_t Pid;
    };
    std::vector<SpawnCall> Spawns;
    std::vector<uint32_t> Terminated;  // every Terminate and AskToEnd call's pid
    std::vector<uint32_t> AskedToEnd;  // AskToEnd's alone
    std::vector<uint32_t> HardKills;   // Terminate's alone
    std::vector<std::pair<uint32_t, platform::PriorityLevel>> PriorityCalls;
    uint32_t OwnPidValue = 0;        // the launcher's own process, when the test adds one
    std::string OwnExecutableValue;  // its executable, when the test names one
    int SnapshotCount = 0;
    int ReapCalls = 0;
    std::vector<Process> Table;

  private:
    bool End(uint32_t pid);
    uint32_t nextPid_ = 1000;
    uint64_t nextSerial_ = 1;
    int nextWatch_ = 500;
};

// Console windows of the fake processes; shows and hides are recorded.
class FakeConsoleWindows : public platform::ConsoleWindows {
  public:
    explicit FakeConsoleWindows(FakeProcesses& processes) : processes_(processes) {}

    static uint32_t WindowOf(uint32_t pid) { return pid + 100000; }

    uint32_t FindProcessWindow(uint32_t pid) override;
    int Lookups = 0;  // FindProcessWindow calls
    bool ShowWindow(uint32_t window, bool hide) override;
    // Showing hands the viewer the capture file beside the process's executable, as the system's does.
    void SetViewer(platform::ConsoleViewer* viewer) override { viewer_ = viewer; }

    struct ShowCall {
        uint32_t Window;
        bool Hide;
    };
    std::vector<ShowCall> Shows;
    std::set<uint32_t> Visible;

  private:
    FakeProcesses& processes_;
    platform::ConsoleViewer* viewer_ = nullptr;
};

}  // namespace tamix::testing
