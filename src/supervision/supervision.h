#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "controls/event.h"
#include "core/component.h"
#include "core/subsystem_links.h"
#include "platform/processes.h"
#include "platform/server_root.h"
#include "supervision/server_watcher.h"

namespace controls {
class Button;
class CheckBox;
class ComboBox;
class Label;
class TabStrip;
class TextBox;
}  // namespace controls

namespace tamix {

class LauncherState;
class PortProbe;
class SettingsStore;

// No autokill timeout below this is taken: it would kill a server that is only slow to answer.
inline constexpr int32_t kMinTimeoutSeconds = 5;
inline constexpr const char* kMinTimeoutText = "The min autokill time is 5 second, please check.";

// Finding, starting, stopping and watching the three servers: one ServerWatcher per server, and what
// concerns more than one of them (the start buttons' checks, a crash's restart of the others, the
// process table). Connects itself to the bStart, Prior and opt_ShowWin controls when it is made.
class Supervision : public NetworkSession {
  public:
    Supervision(LauncherState& state, SettingsStore& settings, MapStartHook& mapStart,
                UpgradeTrigger& upgrade);
    ~Supervision() override;
    Supervision(const Supervision&) = delete;
    Supervision& operator=(const Supervision&) = delete;

    ServerWatcher& Watcher(int i) { return *watchers_[i]; }
    const ServerWatcher& Watcher(int i) const { return *watchers_[i]; }
    const Component& Record(int i) const { return watchers_[i]->Record(); }

    // Start-up step 2; on failure errorText holds the text for the critical message box.
    bool StartWinsock(std::string& errorText);
    void StopWinsock() override;

    // Process control. Only processes established as this installation's count (see
    // platform::ServerRootMembership): another installation's, another user's or one that cannot
    // say is left alone, and one already ending is nobody's to find or kill. The launcher's own
    // process is never a server.
    uint32_t FindProcessId(std::string_view exeName);
    // FindProcessId of each name, from one reading of the process table.
    std::vector<uint32_t> FindProcessIds(const std::vector<std::string>& exeNames);
    // The pids it killed.
    std::vector<uint32_t> KillProcessesByName(std::string_view exeName);
    // Asks every process of the name to end (SIGTERM), as KillProcessesByName chooses them.
    void AskProcessesToEnd(std::string_view exeName);
    // A process of this root, or an ending one of that name, that a stop still has to wait for.
    uint32_t ProcessLeftToEnd(std::string_view exeName);
    uint32_t FindProcessWindow(uint32_t pid);
    platform::PriorityResult SetPriority(uint32_t pid, uint32_t priorityClass);
    // Sets the priority of server i's process from its list index; a refusal is logged as a Warning
    // with its reason and the priority the process keeps.
    void SetServerPriority(int i, uint32_t pid, int listIndex);
    // The priority item ("Norm") the held process of server i really runs at; "" when none is held
    // or the system does not tell.
    std::string RunningPriorityText(int i);
    static uint32_t PriorityClassOf(int listIndex);
    // The level a priority class stands for; none for 0 and other values.
    static std::optional<platform::PriorityLevel> PriorityLevelOf(uint32_t priorityClass);
    bool ShowComponentWindow(uint32_t window, bool hide);
    void PriorClick(int i);
    void ShowWinClick(int i);

    // Start and stop, forwarded to the server's watcher.
    void StartComponent(int i) { Watcher(i).Start(); }
    void StopComponent(int i) { Watcher(i).Stop(); }
    // Stops the servers and calls `then` once each has ended (or its stop gave up): at once when
    // none has a stop under way by then. The loop goes on serving meanwhile.
    void StopThen(std::vector<int> servers, std::function<void()> then);
    // Calls `then` once no stop is under way any more.
    void AfterStops(std::function<void()> then) { StopThen({}, std::move(then)); }
    // Held, or waiting to retry after a crash loop: what Stop All ends.
    bool Held(int i);
    // Starts server 0..2, or with 3 every one not held, after the Start buttons' checks (servers
    // selected, each different, no autokill time under the minimum); false when they refused, the
    // operator told why.
    bool StartServers(int index);
    // Stops server 0..2, or with 3 every held one.
    void StopServers(int index);
    // bStart(0..4): Start All, Stop All, and per server a start when its watcher is stopped, else a
    // stop (one waiting to retry is held).
    void StartClick(int index);
    // Run by a watcher's start before it looks for the process: the address read again, and the
    // map's start hook.
    void BeforeStart(int i);
    // How a start reads server i's address again from its configuration; handed in by the launcher.
    void SetAddressReader(std::function<void(int i)> reread) { rereadAddress_ = std::move(reread); }

    // Crash watchdog: what a crash of server i does to the upgrade and the other servers.
    void RestartAfterCrash(int i);
    void RestartAllWithMap();
    void RestartRunningComponents();

    bool ProbePort(const std::string& host, int32_t port);
    PortProbe& Probe();

    // The selected priority item of a component ("Norm"), "" when none; for status displays.
    std::string PriorityText(int i) const { return watchers_[i]->Settings().priorityText; }
    // The selected executable's name, "" when none.
    std::string ExeText(int i) const { return watchers_[i]->Settings().exe; }
    // The autokill timeout in seconds as the countdown reads it now: a box that does not read as a
    // number, or holds one below the minimum (a "3" on its way to "30"), keeps counting with the
    // last valid number it held.
    int32_t TimeoutSeconds(int i);
    // The operator left timeout box i (the window, or `set`): a number below the minimum is refused
    // there, told and put back to the last valid one.
    void TimeoutBoxLeft(int i);
    // The timeout box's text as it is saved: its last valid number when it holds none.
    std::string TimeoutText(int i) { return std::to_string(TimeoutSeconds(i)); }

    // Its rows of the settings table, in three groups that other rows go between: the servers'
    // values (LoginExe ... MapAutoStart), the load's step to the Status tab when a server starts by
    // itself, and the autokill values.
    std::vector<SettingRow> ServerSettingRows();
    std::vector<SettingRow> AutoStartTabRow();
    std::vector<SettingRow> AutokillSettingRows();

    // How long a stop keeps killing before it gives up (10 s); tests shorten it.
    void SetStopGiveUpMs(int64_t ms);

  private:
    class Port;
    struct Waiter {
        std::vector<int> servers;
        std::function<void()> then;
    };

    void ConnectControls();
    // The watcher's settings from the controls, and the controls from the watcher's phase.
    void ReadSettings(int i);
    void ShowState(int i);
    void OnReport(int i, WatchReport report);
    void RunWaiters();
    // The checks of a start; false (the operator told why) when they refuse. Stops have none.
    bool StartAllowed();
    // The number timeout box i holds as it stands, below the minimum or not; nullopt when none.
    std::optional<int32_t> BoxTimeout(int i) const;
    // The processes of this root running one of the names, in table order.
    std::vector<platform::ProcessEntry> RootEntries(std::span<const std::string_view> exeNames);
    bool IsOurs(const platform::ProcessEntry& entry) const;
    bool IsLauncher(const platform::ProcessEntry& entry) const;

    LauncherState& state_;
    SettingsStore& settings_;
    MapStartHook& mapStart_;
    std::function<void(int)> rereadAddress_;
    UpgradeTrigger& upgrade_;
    std::unique_ptr<PortProbe> probe_;
    std::array<std::unique_ptr<Port>, kComponentCount> ports_;
    std::array<std::unique_ptr<ServerWatcher>, kComponentCount> watchers_;
    std::array<std::optional<int32_t>, kComponentCount> lastTimeout_{};
    std::vector<Waiter> waiters_;
    bool runningWaiters_ = false;
    // Bound once: Exes, Prior, bStart, chkAK, TTO and Sem of each server, and lblErr.
    struct ServerControls {
        controls::ComboBox* exes = nullptr;
        controls::ComboBox* prior = nullptr;
        controls::Button* button = nullptr;
        controls::CheckBox* autokill = nullptr;
        controls::TextBox* timeout = nullptr;
        controls::Label* lamp = nullptr;
    };
    std::array<ServerControls, kComponentCount> controls_{};
    controls::Label* lastFailure_ = nullptr;
    std::array<controls::Button*, 5> startButtons_{};  // bStart(0..4), bound once
    controls::TabStrip* tabs_ = nullptr;
    controls::CheckBox* fullAutokill_ = nullptr;  // chkAK(3)
    std::vector<controls::Connection> connections_;
    platform::ServerRootMembership root_;
};

}  // namespace tamix
