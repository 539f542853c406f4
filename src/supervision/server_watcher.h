#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Where a watched server is in its life. The timers follow the phase: the delay runs only while
// starting, the probe only while watching, the countdown only while frozen, the crash watchdog in
// all three.
enum class WatchPhase {
    Stopped,         // no process held
    Starting,        // held, waiting for the delay before the first probe
    Watching,        // held and probed (or just held, without freeze autokill)
    Frozen,          // the port stopped answering; counting down to the kill
    Stopping,        // a stop is ending the process
    WaitingToRetry,  // not held, a restart is due later (entered by nothing yet)
};

// What happens to a watched server. Probe outcomes are events, so every transition is decided in
// one place.
enum class WatchEvent {
    Spawned,         // a start launched the process
    FoundRunning,    // a start took over a running process
    StartFailed,     // a start had nothing to launch, or the launch failed
    DelayElapsed,    // the delay before the first probe is over
    PortAnswered,
    PortSilent,      // no answer, the timeout not yet passed
    FreezeTimedOut,  // no answer for longer than the timeout
    ConsoleGone,     // the process's console went away: a crash
    StopRequested,
    ProcessEnded,    // the stop's process is gone (or the stop gave up)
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
    KillServer,
    KillAndWait,
};

struct WatchStep {
    WatchPhase next;
    std::vector<WatchAction> actions;  // run in this order, after the phase has changed
};

// Every transition: the phase after (phase, event) and what is done on the way.
WatchStep DecideWatchStep(WatchPhase phase, WatchEvent event);

const char* WatchPhaseName(WatchPhase phase);

// One watched server: its record, its four timers, its controls and its phase. The Supervision owns
// one per server and forwards the Part's operations to it.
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
    // Ends the server's processes (waiting for them, up to the give-up bound) and marks it stopped.
    void Stop();

    // The timers' ticks.
    void DelayTick();
    void ProbeTick();
    void CountdownTick();
    // True when the console went away and the crash was handled (the caller decides the restart).
    bool WatchdogTick();

    // "Running", "Alarm", or for a held server not yet probed "Started", else "Stopped".
    std::string StatusWord() const;
    // The autokill timeout in seconds as the countdown reads it now.
    int32_t TimeoutSeconds();
    std::string ExeText() const;
    std::string PriorityText() const;
    controls::ComboBox& PriorBox() { return prior_; }
    controls::TextBox& TimeoutBox() { return timeout_; }

    void SetStopGiveUpMs(int64_t ms) { stopGiveUpMs_ = ms; }

  private:
    void Handle(WatchEvent event);
    void Run(WatchAction action);
    std::optional<int32_t> ConvertTimeout();
    void KillAndWait();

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
};

}  // namespace tamix
