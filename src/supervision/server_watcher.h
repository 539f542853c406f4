#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/waitable.h"
#include "controls/event.h"
#include "core/component.h"
#include "core/server_descriptor.h"
#include "platform/clock.h"
#include "platform/processes.h"
#include "supervision/watch_table.h"

namespace controls {
class Scheduler;
class Timer;
}  // namespace controls

namespace platform {
class Network;
}  // namespace platform

namespace tamix {

class PortProbe;
class ProbeConnection;

// What a watcher asks of the rest of the launcher: the processes of this installation by name, their
// console windows and priorities, the status log and the map's start hook.
class WatcherPort {
  public:
    virtual ~WatcherPort() = default;
    // This installation's process of the name, 0 when none (see Supervision::FindProcessId).
    virtual uint32_t FindProcessId(std::string_view exe) = 0;
    virtual void AskProcessesToEnd(std::string_view exe) = 0;
    // The pids it killed.
    virtual std::vector<uint32_t> KillProcessesByName(std::string_view exe) = 0;
    // A process of the name a stop still has to wait for, 0 when none.
    virtual uint32_t ProcessLeftToEnd(std::string_view exe) = 0;
    virtual uint32_t FindProcessWindow(uint32_t pid) = 0;
    // Prior(i)'s list index.
    virtual void SetPriority(uint32_t pid, int priorityIndex) = 0;
    // Run by every start before the process is looked for or launched.
    virtual void BeforeStart() = 0;
    virtual void Log(const std::string& text, int kind) = 0;
};

// The services a watcher runs on. The references outlive it.
struct WatcherLinks {
    WatcherPort& port;
    platform::Processes& processes;  // launching, end watches, reaping
    platform::Clock& clock;
    controls::Scheduler& scheduler;  // holds the server's timers (AddSupervisionTimers)
    PortProbe& probe;
    platform::Network& network;
    const std::string& appFolder;   // without a trailing "/"
    const std::string& serverRoot;  // with it
};

// What the operator set for the server, as the watcher reads it. The owner keeps it in step with
// the controls and calls SettingsChanged.
struct WatchSettings {
    std::string exe;           // Exes(i)'s text
    std::string priorityText;  // Prior(i)'s text, "Norm"
    int priorityIndex = -1;
    bool autokill = false;  // chkAK(i)
    int32_t timeoutS = 0;   // TTO(i), seconds of silence before the kill
};

// What the watcher tells its owner, after the step that decided it.
enum class WatchReport {
    Crashed,         // it ended by itself; the owner decides the restart (Restart)
    FreezeTimedOut,  // silent for the timeout: it is being killed
    FreezeKilled,    // the frozen server has ended; the owner restarts it (Restart)
    Stopped,         // a stop is over: the process has ended, or the stop gave up
};

// One watched server: its record, its timers, its probe and its phase. Every event goes through the
// table (DecideWatchStep); an event raised while a step runs is queued and handled after it.
class ServerWatcher {
  public:
    ServerWatcher(int index, WatcherLinks links);
    ~ServerWatcher();
    ServerWatcher(const ServerWatcher&) = delete;
    ServerWatcher& operator=(const ServerWatcher&) = delete;

    WatchPhase Phase() const { return phase_; }
    // Since when the phase is what it is (the clock's local time).
    const platform::LocalTime& PhaseSince() const { return phaseSince_; }
    const Component& Record() const { return record_; }
    // Tests set up a record's state with it; the launcher itself writes only through the watcher.
    Component& RecordForTesting() { return record_; }
    ComponentStatus Status() const { return PhaseStatus(phase_); }
    // The pid to show beside the status: the held one, and while a stop waits the one it waits for.
    uint32_t ShownPid() const { return phase_ == WatchPhase::Stopping ? lastPid_ : record_.ProcessId; }
    const ServerDescriptor& Descriptor() const { return descriptor_; }

    WatchSettings& Settings() { return settings_; }
    const WatchSettings& Settings() const { return settings_; }
    // After the owner changed Settings(): a held server checked for autokill is probed again.
    void SettingsChanged();
    // Where the probe knocks, from the configuration files.
    void SetAddress(std::string host, int32_t port);
    // The console window's show/hide toggle (opt_ShowWin).
    int16_t ToggleWindowShown();
    // After a hide elsewhere: the toggle starts over.
    void ResetWindowShown() { record_.WindowShown = 0; }

    // Finds the server's process or launches it, then watches it.
    void Start();
    // Asks the server's processes to end; Stopped is reported once they have (the hard kill after
    // the grace, giving up after the bound).
    void Stop();
    // After a crash or a freeze kill: starts again at once, or later when the server keeps ending
    // soon after its start.
    void Restart();

    // The phase's word ("Running", "Waiting to retry", ...).
    std::string StatusWord() const { return PhaseWord(phase_); }
    // The word with what goes with it: "Waiting to retry (next try at YYYY-MM-DD HH:MM:SS)".
    std::string StatusText() const;
    // The next try's local date-time while waiting to retry.
    std::optional<platform::LocalTime> NextTry() const;

    // Raised after every event handled, once the phase and the record are current.
    controls::Event<> StateChanged;
    controls::Event<WatchReport> Reported;

    void SetStopGiveUpMs(int64_t ms) { stopGiveUpMs_ = ms; }
    // Seconds between asking to end and the hard kill: for a stop, and after a freeze.
    void SetStopGrace(int seconds) { stopGraceS_ = seconds; }
    void SetFreezeGrace(int seconds) { freezeGraceS_ = seconds; }
    int StopGrace() const { return stopGraceS_; }
    int FreezeGrace() const { return freezeGraceS_; }
    // The crash loop's delays before a restart, in seconds.
    static constexpr int kRetryDelays[] = {10, 30, 60, 120, 300};

  private:
    enum class ProbeAsk { None, Watch, Countdown };

    void Handle(WatchEvent event);
    WatchFacts FactsFor(WatchEvent event);
    void Run(WatchAction action);
    void Log(WatchAction action);
    void Launch();
    void AskProbe(ProbeAsk ask);
    void CheckProbe();
    void BeginEnding(int graceSeconds);
    // The watchdog's look: raises ProcessGone when the held process is gone. endSeen: the end watch
    // saw it end.
    void CheckProcess(bool endSeen);
    void OnProcessEnd();
    void CloseEndWatch();
    // Keeps the capture file of the server it started within its bound, looking as often as its
    // growth asks, and while the server is quiet only when it writes again; ends by itself once
    // that process is gone.
    void WatchCapture(uint32_t pid);
    void StopCaptureWatch();
    bool Probing() const;
    std::string LastConsoleLine() const;

    const ServerDescriptor& descriptor_;
    WatcherLinks links_;
    WatchSettings settings_;
    Component record_;
    WatchPhase phase_ = WatchPhase::Stopped;
    platform::LocalTime phaseSince_{};

    controls::Timer& delay_;
    controls::Timer& probe_;
    controls::Timer& countdown_;
    controls::Timer& watchdog_;
    controls::Timer& probeWait_;
    controls::Timer& stopWait_;
    controls::Timer& retry_;
    std::vector<controls::Connection> connections_;

    std::deque<WatchEvent> queue_;
    bool handling_ = false;
    std::vector<WatchReport> reports_;

    std::string failedPath_;
    std::string failedReason_;
    int64_t stopGiveUpMs_ = 10000;
    int stopGraceS_ = 15;
    int freezeGraceS_ = 2;

    std::unique_ptr<ProbeConnection> connection_;
    ProbeAsk probeAsk_ = ProbeAsk::None;
    int64_t probeAskedMs_ = 0;   // when the watch probe under way was asked (clock ms)
    int64_t freezeStartMs_ = 0;  // when the probe that found the server silent was asked
    int probeWaitStep_ = 0;

    int64_t endingSinceMs_ = 0;
    int endingGraceS_ = 0;
    int64_t hardKillMs_ = -1;  // -1 until the hard kill
    bool endSeen_ = false;     // the end watch saw the process end
    base::Waitable endFd_;
    std::optional<uint64_t> captureCheck_;  // the scheduler call of the next look
    base::Waitable captureGrowth_;          // readable once the capture file was written to again
    uint32_t captureGrowthPid_ = 0;         // whose file captureGrowth_ watches
    uint32_t endFdWindow_ = 0;              // the console window found while endFd_ watched its process

    uint32_t lastPid_ = 0;  // the process held before the last ForgetProcess
    int64_t startedMs_ = 0;
    int quickEnds_ = 0;  // ends within 60 s of the start, in a row
    int retryStep_ = 0;  // index into kRetryDelays of the next wait
    int64_t retryAtMs_ = 0;
};

}  // namespace tamix
