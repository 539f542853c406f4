#pragma once
#include <cstdint>
#include <vector>

#include "core/component.h"

namespace tamix {

// Where a watched server is in its life: the watcher's one state. What the operator is shown (the
// status word, the lamp's colour, the Start button) is derived from it. The timers follow the phase:
// the delay runs only while starting, the probe only while running, the countdown only while frozen,
// the crash watchdog while held, the stop wait while stopping or ending, the retry while waiting.
enum class WatchPhase {
    Stopped,         // no process held
    Crashed,         // no process held: it ended by itself (or was killed frozen), not started again yet
    Starting,        // launched, waiting for the delay before the first probe
    Restarting,      // the same after a crash: the alarm shows until it answers
    Started,         // held; its first probe is under way
    Running,         // held and answering (or held without freeze probing)
    Frozen,          // its port stopped answering; counting down to the kill
    Ending,          // frozen past the timeout: asked to end, killed hard after the grace
    Stopping,        // a stop asked it to end; killed hard after the grace
    WaitingToRetry,  // it ended soon after its start again and again; a restart is due later
};

// What happens to a watched server: the operator's requests, the timers' ticks, the probe's
// outcomes and what the process table says.
enum class WatchEvent {
    StartRequested,
    Spawned,       // the launch started the process
    FoundRunning,  // the launch took over a running process
    StartFailed,   // nothing to launch, or the launch failed
    DelayElapsed,  // the delay before the first probe is over
    ProbeDue,      // the probe timer
    CountdownDue,  // the freeze countdown's next round
    ProbeAnswered,
    ProbeSilent,
    SettingsChanged,  // freeze autokill or its timeout changed
    ProcessGone,      // the held process ended (the watchdog or the end watch saw it)
    StopRequested,
    StopWaitDue,       // the stop wait's check: see the facts
    RestartRequested,  // after a crash, by the owner
    RetryDue,
};

// The facts that pick a branch, read from the world when the event is handled. Only the ones the
// event needs are filled in.
struct WatchFacts {
    bool probing = false;           // freeze autokill is on and there is a port to probe
    bool probeIdle = false;         // no probe armed or under way
    bool processAlive = true;       // the held process still has its console
    bool silentForTimeout = false;  // the countdown's probe: silent for the whole timeout
    // The stop wait: nothing of the server is left; the grace is over; the hard kill was sent; the
    // stop gave up.
    bool processGone = false;
    bool graceOver = false;
    bool hardKilled = false;
    bool gaveUp = false;
    int64_t ranMs = 0;         // since the held process was started or taken over
    int64_t frozeAfterMs = 0;  // from its start to the probe that found it silent
    int quickEnds = 0;         // ends within 60 s of the start in a row, before this one
};

enum class WatchAction {
    Launch,  // finds the server's process or launches it; raises Spawned, FoundRunning or StartFailed
    ArmDelay,
    ArmWatchdog,
    WatchProcessEnd,
    AskWatchProbe,
    AskCountdownProbe,
    ArmProbe,
    ArmCountdown,
    DisarmDelay,
    DisarmRetry,
    DisarmTimers,  // every timer, the probe, the end watch
    CloseProbe,
    ForgetProcess,
    ClearFreeze,
    StartFreezeClock,
    KillServer,      // the hard kill of every process of the name
    KillLeftovers,   // the same after its process ended (a daemon's child, a copy), each one logged
    AskToEnd,        // SIGTERM to every process of the name; the stop's grace starts
    AskToEndFrozen,  // the same with the grace after a freeze
    ArmRetry,
    CountQuickEnd,   // it ended within 60 s of its start
    ClearQuickEnds,  // it ran for a while
    ResetRetries,    // it ran for long, or the operator stopped it: the backoff starts over
    LogStarted,
    LogUnderControl,
    LogListening,
    LogFreeze,
    LogRecovered,
    LogShuttingDown,
    LogCrashed,
    LogStopped,
    LogCannotStart,
    LogHardKill,  // "... did not end within 15 s, killed"
    LogGaveUp,
    LogRetry,
    LogNextTry,  // after a restart that could not start it
    SetPriority,
    ReportCrashed,         // to the owner: it ended by itself; the owner decides the restart
    ReportFreezeTimedOut,  // the freeze is being killed
    ReportFreezeKilled,    // the frozen server has ended; the owner restarts it
    ReportStopped,         // a stop is over
};

struct WatchStep {
    WatchPhase next;
    std::vector<WatchAction> actions;  // run in this order, after the phase has changed
};

// Every transition: the phase after (phase, event) given the facts, and what is done on the way.
WatchStep DecideWatchStep(WatchPhase phase, WatchEvent event, const WatchFacts& facts);

// For traces and tests.
const char* WatchPhaseName(WatchPhase phase);
const char* WatchEventName(WatchEvent event);

// The word for the phase wherever it is shown: the status command, the window, the lamp.
const char* PhaseWord(WatchPhase phase);
// The lamp's and the tray picture's three-valued status for the phase.
ComponentStatus PhaseStatus(WatchPhase phase);
// A process is held (or due again): the Start button reads "Stop" and the executable is locked.
bool PhaseHolds(WatchPhase phase);

// The crash loop: a restart waits after this many ends in a row within 60 s of the start.
inline constexpr int kQuickEndsBeforeRetry = 3;
inline constexpr int64_t kQuickEndMs = 60000;
inline constexpr int64_t kLongRunMs = 300000;

}  // namespace tamix
