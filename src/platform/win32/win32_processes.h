#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/console_capture.h"
#include "platform/processes.h"

namespace platform {

// Processes through CreateProcessW, a Toolhelp snapshot, process handles and priority classes.
//
// A server runs in a hidden console of its own (so Ctrl-C can reach it alone), its output appended
// to its capture file through the one handle it inherits. Its end is waited for on a process handle,
// which stays signalled once the process has ended: whoever watches it unwatches it when told.
// Ctrl-C is sent by a copy of the launcher (`sender --send-ctrl-c PID`), since sending it from here
// would take the launcher off its own console. While a handle of a process is held its pid cannot
// be given to another, so the children's handles are kept until they have ended. Ignoring Ctrl-C
// with the NULL handler would pass to every server started (they would never save), so Spawn takes
// that back: the launcher handles its own Ctrl-C with a handler function.
class Win32Processes : public Processes {
  public:
    // `ctrlCSender`: the program run as `"ctrlCSender" --send-ctrl-c PID` (the launcher's own
    // executable); empty: AskToEnd cannot ask and says so.
    explicit Win32Processes(std::string ctrlCSender);
    ~Win32Processes() override;
    Win32Processes(const Win32Processes&) = delete;
    Win32Processes& operator=(const Win32Processes&) = delete;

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
    uint32_t OwnPid() override;
    std::string OwnExecutable() override;

    // The priority class (IDLE_PRIORITY_CLASS ...) of a level.
    static uint32_t ClassFor(PriorityLevel level);

    // As ProcProcesses: the capture bound, and how often Reap looks at the captures' sizes.
    void SetCaptureLimit(uint64_t bytes) { captureLimit_ = bytes; }
    static constexpr int64_t kCapturePeriodMs = 4000;
    void SetCapturePeriod(int64_t ms) { capturePeriodMs_ = ms; }
    static constexpr int64_t kCaptureCheckMinMs = platform::kCaptureCheckMinMs;
    static constexpr int64_t kCaptureCheckMaxMs = platform::kCaptureCheckMaxMs;
    // How long AskToEnd waits for the sender program before it gives up on it.
    static constexpr uint32_t kSenderWaitMs = 5000;

  private:
    void Handled(uint32_t pid, void* process);
    void ForgetEnded();
    void RotateCapturesIfDue();
    // The table's entries named one of exeNames, or all of them.
    std::vector<ProcessEntry> Walk(std::span<const std::string_view> exeNames, bool all);
    std::optional<ProcessEntry> ReadEntry(uint32_t pid, const std::wstring& snapshotName);

    struct Child {
        void* process = nullptr;  // the process handle, closed once it has ended
        std::string captureFile;
        uint64_t lastSize = 0;
        int64_t lastCheckMs = 0;
        int64_t quietMs = kCaptureCheckMinMs;
    };
    std::string ctrlCSender_;
    std::map<uint32_t, Child> children_;
    // Started or killed by this launcher: pid -> creation time, so a reused pid is not taken for it.
    std::map<uint32_t, uint64_t> handled_;
    size_t pruneAt_;
    uint64_t captureLimit_;
    int64_t capturePeriodMs_ = kCapturePeriodMs;
    std::optional<int64_t> capturesCheckedMs_;
};

std::unique_ptr<Processes> MakeWin32Processes(std::string ctrlCSenderPath);

}  // namespace platform
