#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <memory>

#include "base/waitable.h"
#include "controls/event.h"
#include "core/component.h"
#include "core/server_descriptor.h"

namespace controls {
class Button;
class CheckBox;
class ComboBox;
class Label;
class TextBox;
class Timer;
}  // namespace controls

namespace tamix {

class LauncherState;
class Supervision;

class ProbeConnection;

// Where a watched server is in its life. The timers follow the phase: the delay runs only while
// starting, the probe only while watching, the countdown only while frozen, the crash watchdog
// while held; the stop wait while stopping or ending, the retry while waiting to retry.
enum class WatchPhase {
    Stopped,         // no process held
    Starting,        // held, waiting for the delay before the first probe
    Watching,        // held and probed (or just held, without freeze autokill)
    Frozen,          // the port stopped answering; counting down to the kill
    Ending,          // frozen past the timeout: asked to end, killed hard after the grace
    Stopping,        // a stop asked the process to end; killed hard after the grace
    WaitingToRetry,  // it ended soon after its start again and again; a restart is due later
};

// What happens to a watched server. Probe outcomes are events, so every transition is decided in
// one place.
enum class WatchEvent {
    Spawned,       // a start launched the process
    FoundRunning,  // a start took over a running process
    StartFailed,   // a start had nothing to launch, or the launch failed
    DelayElapsed,  // the delay before the first probe is over
    PortAnswered,
    PortSilent,      // no answer, the timeout not yet passed
    FreezeTimedOut,  // no answer for longer than the timeout
    ConsoleGone,     // the process's console went away: a crash
    StopRequested,
    ProcessEnded,  // the stop's process is gone (or the stop gave up)
    GraceOver,     // asked to end, it is still there after the grace
    StopGaveUp,    // still there after the hard kill and the give-up bound
    RetryLater,    // a crash loop: the restart waits
};

enum class WatchAction {
    ArmDelay,
    ArmWatchdog,
    FirstProbe,  // probe at once, then "Listening" and Running
    ArmProbe,
    ArmCountdown,
    DisarmDelay,
    DisarmTimers,  // all four
    ForgetProcess,
    MarkRunning,
    MarkAlarm,
    MarkStopped,  // status, lamp, Exes and button back to "Start"
    ClearFreeze,
    StartFreezeClock,
    CountdownNow,  // the countdown's first check, at once
    LogFreeze,
    LogRecovered,
    LogShuttingDown,
    LogCrashed,
    LogStopped,
    LogCannotStart,
    ShowLastFailure,  // lblErr
    KillServer,       // the hard kill of every process of the name
    AskToEnd,         // SIGTERM to every process of the name; the grace starts
    AskToEndFrozen,   // the same with the grace after a freeze
    LogHardKill,      // "... did not end within 15 s, killed"
    LogGaveUp,
    CloseProbe,
    ArmRetry,
    LogRetry,
    DisarmRetry,
    ResetRetries,
    WatchProcessEnd,
};

struct WatchStep {
    WatchPhase next;
    std::vector<WatchAction> actions;  // run in this order, after the phase has changed
};

// Every transition: the phase after (phase, event) and what is done on the way.
WatchStep DecideWatchStep(WatchPhase phase, WatchEvent event);

const char* WatchPhaseName(WatchPhase phase);

// One watched server: its record, its four timers, its controls and its phase. The Supervision owns
// one per server and forwards its start and stop operations to it.
class ServerWatcher {
  public:
    ServerWatcher(int index, LauncherState& state, Supervision& owner);
    ServerWatcher(const ServerWatcher&) = delete;
    ServerWatcher& operator=(const ServerWatcher&) = delete;

    WatchPhase Phase() const { return phase_; }
    Component& Record() { return record_; }
    const ServerDescriptor& Descriptor() const { return descriptor_; }

    // Finds the server's process or launches it, then watches it.
    void Start();
    // Asks the server's processes to end and marks it stopped when they have: the stopping phase
    // runs on the scheduler, with the hard kill after the grace.
    void Stop();
    // Stop, waiting here (serving nothing else) until it is done: grace + give-up at most. For the
    // callers that need the processes gone at once (the upgrade's copy, the launcher ending).
    void StopAndWait();
    // After a crash: starts again at once, or later when the server keeps ending soon after its
    // start.
    void Restart();

    // The timers' ticks.
    void DelayTick();
    void ProbeTick();
    void CountdownTick();

    // "Running", "Alarm", or for a held server not yet probed "Started", "Waiting to retry (next
    // try at ...)", "Stopping", else "Stopped".
    std::string StatusWord() const;
    // The word the window shows beside the lamp: the phase in the operator's words, so that a frozen
    // server is told from a crashed one ("Stopped", "Starting", "Started", "Running", "Frozen",
    // "Alarm", "Stopping", "Waiting to retry").
    std::string StateWord() const;
    // Raised after every event the watcher handled, once its phase and record are current.
    controls::Event<> StateChanged;
    // The timeout box's text as it is saved: its last valid number when it holds none.
    std::string TimeoutText();
    // The autokill timeout in seconds as the countdown reads it now.
    int32_t TimeoutSeconds();
    std::string ExeText() const;
    std::string PriorityText() const;
    controls::ComboBox& PriorBox() { return prior_; }
    controls::TextBox& TimeoutBox() { return timeout_; }

    ~ServerWatcher();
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
    void Run(WatchAction action);
    std::optional<int32_t> ConvertTimeout();
    // The probe: a question asked, its outcome checked at once and then by the probe-wait timer.
    void AskProbe(ProbeAsk ask);
    void CheckProbe();
    void FinishFirstProbe();
    // The stop wait's check: gone, the grace over, or given up. endSeen: the end watch saw the
    // process end.
    void StopWaitTick(bool endSeen = false);
    // The watchdog's check; true when the process is gone and the crash was handled (the caller
    // decides the restart).
    bool CheckProcess(bool endSeen);
    void OnProcessEnd();
    void CloseEndWatch();
    void ArmProbingIfHeld();
    void BeginEnding(int graceSeconds);
    std::string LastConsoleLine() const;

    const int index_;
    const ServerDescriptor& descriptor_;
    LauncherState& state_;
    Supervision& owner_;
    Component& record_;
    WatchPhase phase_ = WatchPhase::Stopped;

    controls::Timer& delay_;
    controls::Timer& probe_;
    controls::Timer& countdown_;
    controls::Timer& watchdog_;
    controls::Timer& probeWait_;
    controls::Timer& stopWait_;
    controls::Timer& retry_;
    controls::ComboBox& exes_;
    controls::ComboBox& prior_;
    controls::Button& button_;
    controls::CheckBox& autokill_;
    controls::TextBox& timeout_;
    controls::Label& lamp_;
    controls::Label& lastFailure_;
    std::vector<controls::Connection> connections_;

    std::optional<int32_t> lastTimeout_;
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
    bool listeningDue_ = false;

    int64_t endingSinceMs_ = 0;
    int endingGraceS_ = 0;
    int64_t hardKillMs_ = -1;  // -1 until the hard kill
    base::Waitable endFd_;
    uint32_t endFdWindow_ = 0;  // the console window found while endFd_ watched its process

    int64_t startedMs_ = 0;
    int quickEnds_ = 0;  // ends within 60 s of the start, in a row
    int retryStep_ = 0;  // index into kRetryDelays of the next wait
    int64_t retryAtMs_ = 0;
};

}  // namespace tamix
