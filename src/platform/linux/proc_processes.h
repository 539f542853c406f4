#pragma once
#include <map>
#include <set>

#include "platform/processes.h"

namespace platform {

// Processes through /proc, signals, setpriority and posix_spawn.
class ProcProcesses : public Processes {
  public:
    ~ProcProcesses() override;

    std::vector<ProcessEntry> Snapshot() override;
    std::vector<ProcessEntry> FindByNames(std::span<const std::string_view> exeNames) override;
    bool Terminate(uint32_t pid) override;
    bool AskToEnd(uint32_t pid) override;
    int WatchEnd(uint32_t pid) override;
    void CloseEndWatch(int fd) override;
    void SetPriority(uint32_t pid, PriorityLevel level) override;
    SpawnResult Spawn(const std::string& path, const std::string& captureFile) override;
    void Reap() override;
    std::optional<int> NiceValue(uint32_t pid) override;
    uint32_t OwnPid() override;

    // The nice value that stands for a Windows priority class, nullopt for an unknown class.
    static int NiceFor(PriorityLevel level);

  private:
    bool Signal(uint32_t pid, int number);
    // Remembers that this launcher started or killed the process now at `pid`.
    void Handled(uint32_t pid);
    void ForgetEnded();

    std::set<uint32_t> children_;  // started by Spawn and not yet collected
    // Started or killed by this launcher: pid -> start time, so a reused pid is not taken for it.
    std::map<uint32_t, uint64_t> handled_;
};

}  // namespace platform
