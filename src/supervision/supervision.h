#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/component.h"
#include "platform/server_root.h"

namespace controls {
class Timer;
}

namespace tamix {

class Principal;
class PortProbe;

// Finding, starting, stopping and watching the three servers. Connects itself to the bStart, Prior
// and opt_ShowWin controls and to the twelve supervision timers when it is made.
class Supervision {
  public:
    explicit Supervision(Principal& principal);
    ~Supervision();
    Supervision(const Supervision&) = delete;
    Supervision& operator=(const Supervision&) = delete;

    // Start-up step 2; on failure errorText holds the text for the critical message box.
    bool StartWinsock(std::string& errorText);
    void StopWinsock();

    // Process control. Only processes established as this installation's count (see
    // platform::ServerRootMembership): another installation's, another user's or one that cannot
    // say is left alone, and one already ending is nobody's to find or kill. The launcher's own
    // process is never a server.
    uint32_t FindProcessId(std::string_view exeName);
    // FindProcessId of each name, from one reading of the process table.
    std::vector<uint32_t> FindProcessIds(const std::vector<std::string>& exeNames);
    void KillProcessesByName(std::string_view exeName);
    uint32_t FindProcessWindow(uint32_t pid);
    void SetPriority(uint32_t pid, uint32_t priorityClass);
    static uint32_t PriorityClassOf(int listIndex);
    bool ShowComponentWindow(uint32_t window, bool hide);
    void PriorClick(int i);
    void ShowWinClick(int i);

    // Start and stop.
    void StartComponent(int i);
    void StopComponent(int i);
    void StartClick(int index);  // bStart(0..4)

    // Crash watchdog.
    void CrashTick(int i);
    void RestartAllWithMap();
    void RestartRunningComponents();

    // Freeze detection.
    void DelayTick(int i);
    void ProbeTick(int i);
    void CountdownTick(int i);

    bool ProbePort(const std::string& host, int32_t port);

    // The selected priority item of a component ("Norm"), "" when none; for status displays.
    std::string PriorityText(int i) const;
    // The autokill timeout in seconds as the countdown reads it now.
    int32_t TimeoutSeconds(int i);

    // How long a stop keeps killing before it gives up (10 s); tests shorten it.
    void SetStopGiveUpMs(int64_t ms) { stopGiveUpMs_ = ms; }

  private:
    struct ComponentTimers {
        controls::Timer* delay = nullptr;
        controls::Timer* probe = nullptr;
        controls::Timer* countdown = nullptr;
        controls::Timer* watchdog = nullptr;
    };

    void ConnectControls();
    controls::Timer& TimerNamed(const char* name);
    std::string ExeText(int i) const;
    // The processes of this root running one of the names, in table order.
    std::vector<platform::ProcessEntry> RootEntries(std::span<const std::string_view> exeNames);
    bool IsOurs(const platform::ProcessEntry& entry) const;
    bool IsLauncher(const platform::ProcessEntry& entry) const;
    // A process of this root, or an ending one of that name, that a stop still has to wait for.
    uint32_t ProcessLeftToEnd(std::string_view exeName);
    // The component's four timers off and no process held.
    void Release(int i);
    void FailedStart(int i, const std::string& path, const std::string& reason);
    void MarkStopped(int i);
    std::optional<int32_t> ConvertTimeout(int i);
    bool UpgradeTriggerSelected(int option) const;
    std::string NowText();
    int64_t NowSeconds();

    Principal& principal_;
    std::unique_ptr<PortProbe> probe_;
    std::array<ComponentTimers, kComponentCount> timers_;
    std::array<std::array<int, 4>, kComponentCount> tickIds_{};
    std::array<std::optional<int32_t>, kComponentCount> lastTimeout_;
    platform::ServerRootMembership root_;
    int64_t stopGiveUpMs_ = 10000;
};

}  // namespace tamix
