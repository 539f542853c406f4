#include "supervision/server_watcher.h"

// The watcher's transition table: every (phase, event) and what follows, in one place.

namespace tamix {

WatchStep DecideWatchStep(WatchPhase phase, WatchEvent event) {
    using A = WatchAction;
    using P = WatchPhase;
    // Starting, stopping and a failed start are the same from every phase: a start takes over what
    // runs, a stop ends whatever is left of the server.
    switch (event) {
        case WatchEvent::Spawned:
            return {P::Starting, {A::DisarmRetry, A::ArmDelay, A::ArmWatchdog, A::WatchProcessEnd}};
        case WatchEvent::FoundRunning:
            return {P::Watching, {A::DisarmRetry, A::WatchProcessEnd, A::FirstProbe, A::ArmWatchdog}};
        case WatchEvent::StartFailed:
            // Never leave a server that looks held without a process: no watchdog would notice.
            return {P::Stopped, {A::DisarmTimers, A::ForgetProcess, A::LogCannotStart, A::MarkStopped}};
        case WatchEvent::StopRequested:
            if (phase == P::Stopping) {
                return {phase, {}};  // a second press must not restart the grace
            }
            return {P::Stopping,
                    {A::DisarmTimers, A::ResetRetries, A::ForgetProcess, A::LogStopped, A::AskToEnd}};
        case WatchEvent::ConsoleGone:
            // A crash. Every timer goes with the process, so a restart gets its own delay and a server
            // that is not restarted is not watched any more.
            return {P::Stopped, {A::MarkAlarm, A::DisarmTimers, A::KillServer, A::ShowLastFailure,
                                 A::LogCrashed, A::ForgetProcess}};
        default:
            break;
    }
    switch (phase) {
        case P::Starting:
            switch (event) {
                case WatchEvent::DelayElapsed:
                    return {P::Watching, {A::DisarmDelay, A::FirstProbe}};
                default:
                    return {phase, {}};
            }
        case P::Watching:
            switch (event) {
                case WatchEvent::PortAnswered:
                    return {P::Watching, {A::MarkRunning, A::ArmProbe, A::ClearFreeze}};
                case WatchEvent::PortSilent:
                    return {P::Frozen, {A::LogFreeze, A::MarkAlarm, A::StartFreezeClock, A::CountdownNow}};
                default:
                    return {phase, {}};
            }
        case P::Frozen:
            switch (event) {
                case WatchEvent::PortAnswered:
                    return {P::Watching, {A::LogRecovered, A::MarkRunning, A::ArmProbe}};
                case WatchEvent::PortSilent:
                    return {P::Frozen, {A::ArmCountdown}};
                case WatchEvent::FreezeTimedOut:
                    // A hung loop rarely acts on SIGTERM: the hard kill follows after a short grace.
                    // The process's end is a crash to the watchdog, which restarts it.
                    return {P::Ending,
                            {A::LogShuttingDown, A::ShowLastFailure, A::CloseProbe, A::AskToEndFrozen}};
                default:
                    return {phase, {}};
            }
        case P::Ending:
            if (event == WatchEvent::GraceOver) {
                return {phase, {A::LogHardKill, A::KillServer}};
            }
            return {phase, {}};
        case P::Stopping:
            switch (event) {
                case WatchEvent::ProcessEnded:
                    return {P::Stopped, {A::DisarmTimers, A::MarkStopped}};
                case WatchEvent::GraceOver:
                    return {phase, {A::LogHardKill, A::KillServer}};
                case WatchEvent::StopGaveUp:
                    return {P::Stopped, {A::LogGaveUp, A::DisarmTimers, A::MarkStopped}};
                default:
                    return {phase, {}};
            }
        case P::Stopped:
            if (event == WatchEvent::RetryLater) {
                return {P::WaitingToRetry, {A::ArmRetry, A::LogRetry}};
            }
            return {phase, {}};
        case P::WaitingToRetry:
            return {phase, {}};
    }
    return {phase, {}};
}

const char* WatchPhaseName(WatchPhase phase) {
    switch (phase) {
        case WatchPhase::Stopped:
            return "stopped";
        case WatchPhase::Starting:
            return "starting";
        case WatchPhase::Watching:
            return "watching";
        case WatchPhase::Frozen:
            return "frozen";
        case WatchPhase::Ending:
            return "ending";
        case WatchPhase::Stopping:
            return "stopping";
        case WatchPhase::WaitingToRetry:
            return "waiting to retry";
    }
    return "?";
}

}  // namespace tamix
