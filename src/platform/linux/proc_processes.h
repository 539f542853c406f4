#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/console_capture.h"
#include "platform/processes.h"

namespace platform {

// Processes through /proc, signals, setpriority and posix_spawn.
class ProcProcesses : public Processes {
  public:
    ProcProcesses();
    ~ProcProcesses() override;

    std::vector<ProcessEntry> Snapshot() override;
    std::vector<ProcessEntry> FindByNames(std::span<const std::string_view> exeNames) override;
    bool Terminate(uint32_t pid) override;
    bool AskToEnd(uint32_t pid) override;
    base::Waitable WatchEnd(uint32_t pid) override;
    void CloseEndWatch(base::Waitable end) override;
    std::optional<bool> HasEnded(base::Waitable end) override;
    PriorityResult SetPriority(uint32_t pid, PriorityLevel level) override;
    std::optional<PriorityLevel> PriorityOf(uint32_t pid) override;
    SpawnResult Spawn(const std::string& path, const std::string& captureFile) override;
    void Reap() override;
    std::optional<int64_t> CheckCapture(uint32_t pid) override;
    base::Waitable WatchCaptureGrowth(uint32_t pid) override;
    void ClearCaptureGrowth(base::Waitable growth) override;
    void CloseCaptureGrowth(base::Waitable growth) override;
    std::optional<int> NiceValue(uint32_t pid) override;
    uint32_t OwnPid() override;
    std::string OwnExecutable() override;

    // The nice value that stands for a Windows priority class, nullopt for an unknown class.
    static int NiceFor(PriorityLevel level);

    // The size at which the capture files of the servers it started are rotated (checked at each
    // Spawn, and by a Reap once per capture period).
    void SetCaptureLimit(uint64_t bytes) { captureLimit_ = bytes; }
    // Reaps come from every watchdog tick (three per round) and from every signal: the sizes are
    // looked at by the first Reap of a period.
    static constexpr int64_t kCapturePeriodMs = 4000;
    void SetCapturePeriod(int64_t ms) { capturePeriodMs_ = ms; }
    // CheckCapture's next look comes when the file would be halfway from its size to the bound at
    // the pace it grew since the last look, within these, and never more than twice the last wait.
    // With a growth watch a look that finds the file as it was waits for the next write instead,
    // and the looks after it start again from the shortest wait: a burst after a quiet stretch is
    // met within kCaptureCheckMinMs of its first write.
    static constexpr int64_t kCaptureCheckMinMs = platform::kCaptureCheckMinMs;
    static constexpr int64_t kCaptureCheckMaxMs = platform::kCaptureCheckMaxMs;

  private:
    bool Signal(uint32_t pid, int number);
    // Remembers that this launcher started or killed the process now at `pid`.
    void Handled(uint32_t pid);
    void ForgetEnded();
    void RotateCapturesIfDue();

    struct Child {
        std::string captureFile;
        int endFd = -1;         // readable once it has ended; -1 where the system has none
        uint64_t lastSize = 0;  // the capture's size at the last CheckCapture, after any rotation
        int64_t lastCheckMs = 0;
        int64_t quietMs = kCaptureCheckMinMs;  // the longest the next look may wait
        int growthFd = -1;                     // the caller's growth watch of the file, -1 without
    };
    // Started by Spawn and not yet collected.
    std::map<uint32_t, Child> children_;
    // Started or killed by this launcher: pid -> start time, so a reused pid is not taken for it.
    std::map<uint32_t, uint64_t> handled_;
    // handled_ is pruned when it grows to this size.
    size_t pruneAt_;
    uint64_t captureLimit_;
    int64_t capturePeriodMs_ = kCapturePeriodMs;
    std::optional<int64_t> capturesCheckedMs_;
};

}  // namespace platform
