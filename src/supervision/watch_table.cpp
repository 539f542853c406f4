#include "supervision/watch_table.h"

// The watcher's transition table: every (phase, event) and what follows, given the facts, in one place.

namespace tamix {
namespace {

using A = WatchAction;
using P = WatchPhase;

bool Held(P phase) {
    switch (phase) {
        case P::Starting:
        case P::Restarting:
        case P::Started:
        case P::Running:
        case P::Frozen:
            return true;
        default:
            return false;
    }
}

// What an end counts toward the crash loop: an end soon after the start counts, a run of a while
// breaks the row, a long run also starts the backoff over.
void CountEnd(int64_t ranMs, std::vector<A>& actions) {
    if (ranMs < kQuickEndMs) {
        actions.push_back(A::CountQuickEnd);
    } else {
        actions.push_back(A::ClearQuickEnds);
        if (ranMs >= kLongRunMs) {
            actions.push_back(A::ResetRetries);
        }
    }
}

// A crash. Every timer goes with the process, so a restart gets its own delay and a server that is
// not restarted is not watched any more; anything left of the name is killed.
WatchStep Crash(const WatchFacts& facts) {
    WatchStep step{P::Crashed, {A::DisarmTimers, A::KillLeftovers, A::ForgetProcess}};
    CountEnd(facts.ranMs, step.actions);
    step.actions.push_back(A::LogCrashed);
    step.actions.push_back(A::ReportCrashed);
    return step;
}

// The frozen server killed has ended: the freeze's own path, not a crash. It counts toward the
// crash loop only when it froze soon after its start.
WatchStep FreezeKillOver(const WatchFacts& facts) {
    WatchStep step{P::Crashed, {A::DisarmTimers, A::KillLeftovers, A::ForgetProcess}};
    CountEnd(facts.frozeAfterMs, step.actions);
    step.actions.push_back(A::ReportFreezeKilled);
    return step;
}

}  // namespace

WatchStep DecideWatchStep(WatchPhase phase, WatchEvent event, const WatchFacts& facts) {
    switch (event) {
        // A start takes over what runs or launches it, from every phase.
        case WatchEvent::StartRequested:
            // The operator's start ends a wait to retry: a fresh start, not the retry.
            if (phase == P::WaitingToRetry) {
                return {P::Stopped, {A::DisarmRetry, A::Launch}};
            }
            return {phase, {A::Launch}};
        case WatchEvent::Spawned:
            return {phase == P::Crashed || phase == P::WaitingToRetry ? P::Restarting : P::Starting,
                    {A::DisarmRetry, A::LogStarted, A::ArmDelay, A::ArmWatchdog, A::WatchProcessEnd,
                     A::SetPriority}};
        case WatchEvent::FoundRunning:
            if (facts.probing) {
                return {P::Started,
                        {A::DisarmRetry, A::LogUnderControl, A::WatchProcessEnd, A::AskWatchProbe,
                         A::ArmWatchdog, A::SetPriority}};
            }
            return {P::Running,
                    {A::DisarmRetry, A::LogUnderControl, A::WatchProcessEnd, A::LogListening, A::ArmWatchdog,
                     A::SetPriority}};
        case WatchEvent::StartFailed:
            // A restart that fails (the root away for a moment) is tried again later, as a crash loop
            // is; the operator's own start that fails says why and stays stopped. Never leave a
            // server that looks held without a process: no watchdog would notice.
            if (phase == P::Crashed || phase == P::WaitingToRetry) {
                return {P::WaitingToRetry,
                        {A::DisarmTimers, A::ForgetProcess, A::LogCannotStart, A::ArmRetry, A::LogNextTry}};
            }
            return {P::Stopped, {A::DisarmTimers, A::ForgetProcess, A::LogCannotStart}};
        case WatchEvent::StopRequested:
            if (phase == P::Stopping) {
                return {phase, {}};  // a second press must not restart the grace
            }
            return {P::Stopping, {A::DisarmTimers, A::ResetRetries, A::ForgetProcess, A::AskToEnd}};
        default:
            break;
    }
    switch (event) {
        case WatchEvent::DelayElapsed:
            if (phase != P::Starting && phase != P::Restarting) {
                break;
            }
            if (facts.probing) {
                return {P::Started, {A::DisarmDelay, A::AskWatchProbe}};
            }
            // Nothing probes it: held, and said to listen unless it is gone already.
            if (!facts.processAlive) {
                return {P::Started, {A::DisarmDelay}};
            }
            return {P::Running, {A::DisarmDelay, A::LogListening}};
        case WatchEvent::ProbeDue:
            if (phase == P::Running && facts.probing) {
                return {phase, {A::AskWatchProbe}};
            }
            break;
        case WatchEvent::CountdownDue:
            if (phase == P::Frozen) {
                return {phase, {A::AskCountdownProbe}};
            }
            break;
        case WatchEvent::ProbeAnswered:
            switch (phase) {
                case P::Started:
                    // A server that ended meanwhile is not listening; the watchdog says what happened.
                    if (!facts.processAlive) {
                        break;
                    }
                    return {P::Running, {A::LogListening, A::ArmProbe, A::ClearFreeze}};
                case P::Running:
                    return {phase, {A::ArmProbe, A::ClearFreeze}};
                case P::Frozen:
                    return {P::Running, {A::LogRecovered, A::ArmProbe, A::ClearFreeze}};
                default:
                    break;
            }
            break;
        case WatchEvent::ProbeSilent:
            switch (phase) {
                case P::Started:
                    if (!facts.processAlive) {
                        break;
                    }
                    return {P::Frozen,
                            {A::LogFreeze, A::StartFreezeClock, A::LogListening, A::AskCountdownProbe}};
                case P::Running:
                    return {P::Frozen, {A::LogFreeze, A::StartFreezeClock, A::AskCountdownProbe}};
                case P::Frozen:
                    if (facts.silentForTimeout) {
                        // A hung loop rarely acts on SIGTERM: the hard kill follows after a short grace.
                        return {
                            P::Ending,
                            {A::LogShuttingDown, A::ReportFreezeTimedOut, A::CloseProbe, A::AskToEndFrozen}};
                    }
                    return {phase, {A::ArmCountdown}};
                default:
                    break;
            }
            break;
        case WatchEvent::SettingsChanged:
            // The box is a promise: a held server checked for autokill is probed within one interval.
            if (phase == P::Running && facts.probing && facts.probeIdle) {
                return {phase, {A::ArmProbe}};
            }
            break;
        case WatchEvent::ProcessGone:
            if (Held(phase)) {
                return Crash(facts);
            }
            if (phase == P::Ending) {
                return FreezeKillOver(facts);
            }
            break;
        case WatchEvent::StopWaitDue:
            if (phase == P::Stopping) {
                if (facts.processGone) {
                    return {P::Stopped, {A::DisarmTimers, A::LogStopped, A::ReportStopped}};
                }
                if (facts.gaveUp) {
                    return {P::Stopped, {A::LogGaveUp, A::DisarmTimers, A::ReportStopped}};
                }
                if (!facts.hardKilled) {
                    if (facts.graceOver) {
                        return {phase, {A::LogHardKill, A::KillServer}};
                    }
                    break;
                }
                return {phase, {A::KillServer}};  // one started meanwhile, or one that ignored the first
            }
            if (phase == P::Ending) {
                if (facts.processGone) {
                    return FreezeKillOver(facts);
                }
                if (facts.graceOver && !facts.hardKilled) {
                    return {phase, {A::LogHardKill, A::KillServer}};
                }
            }
            break;
        case WatchEvent::RestartRequested:
            if (phase != P::Crashed) {
                break;  // started or stopped meanwhile
            }
            if (facts.quickEnds >= kQuickEndsBeforeRetry) {
                return {P::WaitingToRetry, {A::ArmRetry, A::LogRetry}};
            }
            return {phase, {A::Launch}};
        case WatchEvent::RetryDue:
            if (phase == P::WaitingToRetry) {
                return {phase, {A::Launch}};
            }
            break;
        default:
            break;
    }
    return {phase, {}};
}

const char* WatchPhaseName(WatchPhase phase) {
    switch (phase) {
        case P::Stopped:
            return "stopped";
        case P::Crashed:
            return "crashed";
        case P::Starting:
            return "starting";
        case P::Restarting:
            return "restarting";
        case P::Started:
            return "started";
        case P::Running:
            return "running";
        case P::Frozen:
            return "frozen";
        case P::Ending:
            return "ending";
        case P::Stopping:
            return "stopping";
        case P::WaitingToRetry:
            return "waiting to retry";
    }
    return "?";
}

const char* WatchEventName(WatchEvent event) {
    switch (event) {
        case WatchEvent::StartRequested:
            return "start requested";
        case WatchEvent::Spawned:
            return "spawned";
        case WatchEvent::FoundRunning:
            return "found running";
        case WatchEvent::StartFailed:
            return "start failed";
        case WatchEvent::DelayElapsed:
            return "delay elapsed";
        case WatchEvent::ProbeDue:
            return "probe due";
        case WatchEvent::CountdownDue:
            return "countdown due";
        case WatchEvent::ProbeAnswered:
            return "probe answered";
        case WatchEvent::ProbeSilent:
            return "probe silent";
        case WatchEvent::SettingsChanged:
            return "settings changed";
        case WatchEvent::ProcessGone:
            return "process gone";
        case WatchEvent::StopRequested:
            return "stop requested";
        case WatchEvent::StopWaitDue:
            return "stop wait due";
        case WatchEvent::RestartRequested:
            return "restart requested";
        case WatchEvent::RetryDue:
            return "retry due";
    }
    return "?";
}

const char* PhaseWord(WatchPhase phase) {
    switch (phase) {
        case P::Stopped:
            return "Stopped";
        case P::Starting:
            return "Starting";
        case P::Started:
            return "Started";
        case P::Running:
            return "Running";
        case P::Frozen:
        case P::Ending:
            return "Frozen";
        case P::Crashed:
        case P::Restarting:
            return "Alarm";
        case P::Stopping:
            return "Stopping";
        case P::WaitingToRetry:
            return "Waiting to retry";
    }
    return "Stopped";
}

ComponentStatus PhaseStatus(WatchPhase phase) {
    switch (phase) {
        case P::Running:
            return ComponentStatus::Running;
        case P::Crashed:
        case P::Restarting:
        case P::Frozen:
        case P::Ending:
        case P::WaitingToRetry:
            return ComponentStatus::Alarm;
        default:
            return ComponentStatus::Stopped;
    }
}

bool PhaseHolds(WatchPhase phase) {
    return phase != P::Stopped;
}

}  // namespace tamix
