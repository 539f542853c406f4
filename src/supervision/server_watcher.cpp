#include "supervision/server_watcher.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "base/local_time.h"
#include "controls/scheduler.h"
#include "controls/timer.h"
#include "core/status_log.h"
#include "platform/console_capture.h"
#include "platform/system_names.h"
#include "supervision/port_probe.h"
#include "supervision/probe_guard.h"

namespace tamix {
namespace {

// The constructor binds timers as references, so a missing one has to stop construction here.
controls::Timer& TimerNamed(controls::Scheduler& scheduler, const char* name) {
    controls::Timer* timer = scheduler.FindTimer(name);
    if (!timer) {
        throw std::logic_error(std::string("supervision timer missing: ") + name);
    }
    return *timer;
}

// The local time `ms` later, rounded up to the second (a clock change meanwhile is not foreseen).
platform::LocalTime Later(const platform::LocalTime& t, int64_t ms) {
    return base::AddSeconds(t, (ms + 999) / 1000);
}

}  // namespace

ServerWatcher::ServerWatcher(int index, WatcherLinks links)
    : descriptor_(kServers[index]),
      links_(links),
      delay_(TimerNamed(links.scheduler, descriptor_.delayTimer)),
      probe_(TimerNamed(links.scheduler, descriptor_.probeTimer)),
      countdown_(TimerNamed(links.scheduler, descriptor_.countdownTimer)),
      watchdog_(TimerNamed(links.scheduler, descriptor_.watchdogTimer)),
      probeWait_(TimerNamed(links.scheduler, descriptor_.probeWaitTimer)),
      stopWait_(TimerNamed(links.scheduler, descriptor_.stopWaitTimer)),
      retry_(TimerNamed(links.scheduler, descriptor_.retryTimer)) {
    settings_.timeoutS = descriptor_.defaultTimeout;
    phaseSince_ = links_.clock.Now();
    connection_ = std::make_unique<ProbeConnection>(links_.probe, links_.network);
    connections_.push_back(delay_.Tick.Connect([this] { Handle(WatchEvent::DelayElapsed); }));
    connections_.push_back(probe_.Tick.Connect([this] { Handle(WatchEvent::ProbeDue); }));
    connections_.push_back(countdown_.Tick.Connect([this] { Handle(WatchEvent::CountdownDue); }));
    connections_.push_back(watchdog_.Tick.Connect([this] { CheckProcess(false); }));
    connections_.push_back(probeWait_.Tick.Connect([this] {
        probeWait_.Enabled(false);
        CheckProbe();
    }));
    connections_.push_back(stopWait_.Tick.Connect([this] { Handle(WatchEvent::StopWaitDue); }));
    connections_.push_back(retry_.Tick.Connect([this] {
        retry_.Enabled(false);
        Handle(WatchEvent::RetryDue);
    }));
}

ServerWatcher::~ServerWatcher() {
    StopCaptureWatch();
    CloseEndWatch();
}

void ServerWatcher::Handle(WatchEvent event) {
    queue_.push_back(event);
    if (handling_) {
        return;  // handled after the step under way
    }
    handling_ = true;
    try {
        while (!queue_.empty()) {
            const WatchEvent next = queue_.front();
            queue_.pop_front();
            const WatchStep step = DecideWatchStep(phase_, next, FactsFor(next));
            if (step.next != phase_) {
                phase_ = step.next;
                phaseSince_ = links_.clock.Now();
            }
            for (WatchAction action : step.actions) {
                Run(action);
            }
        }
    } catch (...) {
        queue_.clear();
        handling_ = false;
        throw;
    }
    handling_ = false;
    StateChanged();
    // The owner may start or stop this watcher again from a report: that is a step of its own.
    std::vector<WatchReport> reports;
    reports.swap(reports_);
    for (WatchReport report : reports) {
        Reported(report);
    }
}

bool ServerWatcher::Probing() const {
    return settings_.autokill && FreezeProbingPossible(record_);
}

WatchFacts ServerWatcher::FactsFor(WatchEvent event) {
    WatchFacts facts;
    const int64_t now = links_.clock.TickMs();
    facts.probing = Probing();
    facts.probeIdle = !probe_.Enabled() && probeAsk_ == ProbeAsk::None;
    facts.ranMs = now - startedMs_;
    facts.frozeAfterMs = freezeStartMs_ - startedMs_;
    facts.quickEnds = quickEnds_;
    switch (event) {
        case WatchEvent::DelayElapsed:
        case WatchEvent::ProbeAnswered:
        case WatchEvent::ProbeSilent:
            // Only where the first "Listening" line depends on it: a lookup per probe would cost.
            if ((event == WatchEvent::DelayElapsed && !facts.probing) || phase_ == WatchPhase::Started) {
                facts.processAlive =
                    record_.ProcessId != 0 && links_.port.FindProcessWindow(record_.ProcessId) != 0;
            }
            // Silent for the whole timeout the operator set: to the millisecond.
            facts.silentForTimeout = now - freezeStartMs_ >= settings_.timeoutS * 1000LL;
            break;
        case WatchEvent::StopWaitDue:
            links_.processes.Reap();  // the servers just ended are our children
            if (phase_ == WatchPhase::Ending) {
                facts.processGone = endSeen_ || links_.port.FindProcessWindow(record_.ProcessId) == 0;
            } else if (phase_ == WatchPhase::Stopping) {
                facts.processGone = links_.port.ProcessLeftToEnd(settings_.exe) == 0;
            }
            facts.hardKilled = hardKillMs_ >= 0;
            facts.graceOver = now - endingSinceMs_ >= endingGraceS_ * 1000LL;
            facts.gaveUp = facts.hardKilled && now - hardKillMs_ >= stopGiveUpMs_;
            break;
        default:
            break;
    }
    return facts;
}

void ServerWatcher::Run(WatchAction action) {
    platform::Clock& clock = links_.clock;
    switch (action) {
        case WatchAction::Launch:
            Launch();
            break;
        case WatchAction::ArmDelay:
            delay_.Enabled(true);
            break;
        case WatchAction::ArmWatchdog:
            watchdog_.Enabled(true);
            break;
        case WatchAction::WatchProcessEnd:
            CloseEndWatch();
            endSeen_ = false;
            startedMs_ = clock.TickMs();
            endFd_ = links_.processes.WatchEnd(record_.ProcessId);
            if (endFd_.Valid()) {
                links_.scheduler.Watch(endFd_, [this] { OnProcessEnd(); });
            }
            break;
        case WatchAction::AskWatchProbe:
            probe_.Enabled(false);
            AskProbe(ProbeAsk::Watch);
            break;
        case WatchAction::AskCountdownProbe:
            countdown_.Enabled(false);
            AskProbe(ProbeAsk::Countdown);
            break;
        case WatchAction::ArmProbe:
            probe_.Enabled(true);
            break;
        case WatchAction::ArmCountdown: {
            // The last round ends when the timeout does, not up to a round later.
            const int64_t left = freezeStartMs_ + settings_.timeoutS * 1000LL - clock.TickMs();
            countdown_.Interval(static_cast<int>(std::clamp<int64_t>(left, 1, kCountdownIntervalMs)));
            countdown_.Enabled(true);
            break;
        }
        case WatchAction::DisarmDelay:
            delay_.Enabled(false);
            break;
        case WatchAction::DisarmRetry:
            retry_.Enabled(false);
            break;
        case WatchAction::DisarmTimers:
            watchdog_.Enabled(false);
            probe_.Enabled(false);
            countdown_.Enabled(false);
            delay_.Enabled(false);
            stopWait_.Enabled(false);
            retry_.Enabled(false);
            [[fallthrough]];
        case WatchAction::CloseProbe:
            probeWait_.Enabled(false);
            probeAsk_ = ProbeAsk::None;
            connection_->Close();
            if (action == WatchAction::DisarmTimers) {
                CloseEndWatch();
            }
            break;
        case WatchAction::ForgetProcess:
            lastPid_ = record_.ProcessId != 0 ? record_.ProcessId : lastPid_;
            record_.ProcessId = 0;
            break;
        case WatchAction::ClearFreeze:
            record_.FreezeStart = 0;
            break;
        case WatchAction::StartFreezeClock:
            // Silent since the probe was asked, not since it was given up on 2 s later.
            freezeStartMs_ = probeAskedMs_;
            record_.FreezeStart = freezeStartMs_ / 1000;
            break;
        case WatchAction::KillServer:
            links_.port.KillProcessesByName(settings_.exe);
            hardKillMs_ = clock.TickMs();
            break;
        case WatchAction::KillLeftovers:
            // What runs on under the server's name once its process has ended is killed, not left
            // to hold its ports; the operator is told which.
            for (uint32_t pid : links_.port.KillProcessesByName(settings_.exe)) {
                links_.port.Log(std::string(descriptor_.serverName) + ": killed " + settings_.exe +
                                    " (process " + std::to_string(pid) +
                                    "), left running after the server's process ended",
                                Warning);
            }
            break;
        case WatchAction::AskToEnd:
            BeginEnding(stopGraceS_);
            break;
        case WatchAction::AskToEndFrozen:
            BeginEnding(freezeGraceS_);
            break;
        case WatchAction::ArmRetry: {
            const int delay = kRetryDelays[std::min<int>(retryStep_, std::size(kRetryDelays) - 1)];
            ++retryStep_;
            retry_.Interval(delay * 1000);
            retry_.Enabled(true);
            // The time shown is the tick's, which may join another timer's a little later.
            retryAtMs_ = clock.TickMs() + (retry_.DueMs() - links_.scheduler.NowMs());
            break;
        }
        case WatchAction::CountQuickEnd:
            ++quickEnds_;
            break;
        case WatchAction::ClearQuickEnds:
            quickEnds_ = 0;
            break;
        case WatchAction::ResetRetries:
            quickEnds_ = 0;
            retryStep_ = 0;
            break;
        case WatchAction::LogStarted:
        case WatchAction::LogUnderControl:
        case WatchAction::LogListening:
        case WatchAction::LogFreeze:
        case WatchAction::LogRecovered:
        case WatchAction::LogShuttingDown:
        case WatchAction::LogCrashed:
        case WatchAction::LogStopped:
        case WatchAction::LogCannotStart:
        case WatchAction::LogHardKill:
        case WatchAction::LogGaveUp:
        case WatchAction::LogRetry:
        case WatchAction::LogNextTry:
            Log(action);
            break;
        case WatchAction::SetPriority:
            if (record_.ProcessId != 0) {
                links_.port.SetPriority(record_.ProcessId, settings_.priorityIndex);
            }
            break;
        case WatchAction::ReportCrashed:
            reports_.push_back(WatchReport::Crashed);
            break;
        case WatchAction::ReportFreezeTimedOut:
            reports_.push_back(WatchReport::FreezeTimedOut);
            break;
        case WatchAction::ReportFreezeKilled:
            reports_.push_back(WatchReport::FreezeKilled);
            break;
        case WatchAction::ReportStopped:
            reports_.push_back(WatchReport::Stopped);
            break;
    }
}

// The log lines of the actions that write one.
void ServerWatcher::Log(WatchAction action) {
    switch (action) {
        case WatchAction::LogStarted:
            links_.port.Log(descriptor_.started + settings_.priorityText + " Priority]", Info);
            break;
        case WatchAction::LogUnderControl:
            links_.port.Log("[" + settings_.exe + "] was found in memory!", Info);
            links_.port.Log(descriptor_.underControl + settings_.priorityText + " Priority]", Info);
            break;
        case WatchAction::LogListening:
            links_.port.Log(descriptor_.listening, Info);
            break;
        case WatchAction::LogFreeze:
            links_.port.Log(descriptor_.freeze, Warning);
            break;
        case WatchAction::LogRecovered:
            links_.port.Log(descriptor_.recovered, Info);
            break;
        case WatchAction::LogShuttingDown:
            links_.port.Log(descriptor_.shuttingDown, Error);
            break;
        case WatchAction::LogCrashed:
            links_.port.Log(descriptor_.crashed, Error);
            break;
        case WatchAction::LogStopped:
            links_.port.Log(descriptor_.stopped, Warning);
            break;
        case WatchAction::LogCannotStart:
            links_.port.Log(std::string(descriptor_.serverName) + " can't be started: " + failedPath_ + " (" +
                                failedReason_ + ")",
                            Error);
            break;
        case WatchAction::LogHardKill:
            links_.port.Log(std::string(descriptor_.serverName) + " did not end within " +
                                std::to_string(endingGraceS_) + " s, killed",
                            Warning);
            break;
        case WatchAction::LogGaveUp:
            links_.port.Log(std::string(descriptor_.serverName) + ": " + settings_.exe + " (process " +
                                std::to_string(links_.port.ProcessLeftToEnd(settings_.exe)) +
                                ") could not be ended, giving up",
                            Error);
            break;
        case WatchAction::LogRetry: {
            const std::string last = LastConsoleLine();
            links_.port.Log(std::string(descriptor_.serverName) + " ended within 60 s of its start " +
                                std::to_string(quickEnds_) + " times in a row; its last output: " +
                                (last.empty() ? "(none)" : "\"" + last + "\"") + "; next try at " +
                                DateTimeText(*NextTry()),
                            Warning);
            break;
        }
        case WatchAction::LogNextTry:
            links_.port.Log(
                std::string(descriptor_.serverName) + " will be started again at " + DateTimeText(*NextTry()),
                Warning);
            break;
        default:
            break;
    }
}

void ServerWatcher::Launch() {
    links_.port.BeforeStart();
    const std::string exe = settings_.exe;
    record_.ProcessId = links_.port.FindProcessId(exe);
    record_.OutputCaptured = false;
    if (record_.ProcessId != 0) {
        Handle(WatchEvent::FoundRunning);
        return;
    }
    failedPath_ = platform::JoinPath(links_.appFolder, exe);
    if (exe.empty()) {
        failedReason_ = "no executable is selected";
        Handle(WatchEvent::StartFailed);
        return;
    }
    const platform::SpawnResult spawned =
        links_.processes.Spawn(failedPath_, platform::ConsoleCaptureFile(links_.serverRoot, exe));
    if (spawned.Pid == 0) {
        failedReason_ = spawned.Error;
        Handle(WatchEvent::StartFailed);
        return;
    }
    record_.ProcessId = spawned.Pid;
    record_.OutputCaptured = true;
    WatchCapture(spawned.Pid);
    Handle(WatchEvent::Spawned);
}

void ServerWatcher::WatchCapture(uint32_t pid) {
    if (captureGrowthPid_ != pid) {
        StopCaptureWatch();
        captureGrowthPid_ = pid;
        captureGrowth_ = links_.processes.WatchCaptureGrowth(pid);
    } else {
        if (captureCheck_) {
            links_.scheduler.CancelCall(*captureCheck_);
            captureCheck_.reset();
        }
        if (captureGrowth_.Valid()) {
            links_.scheduler.Unwatch(captureGrowth_);
        }
    }
    // Before the look: a write after it makes the watch ready again.
    links_.processes.ClearCaptureGrowth(captureGrowth_);
    const auto next = links_.processes.CheckCapture(pid);
    if (!next) {
        StopCaptureWatch();
        return;
    }
    captureCheck_ = links_.scheduler.CallAfter(*next, [this, pid] {
        captureCheck_.reset();
        if (!captureGrowth_.Valid()) {
            WatchCapture(pid);
            return;
        }
        // At once when it was written to meanwhile, else with its next write.
        links_.scheduler.Watch(captureGrowth_, [this, pid] { WatchCapture(pid); });
    });
}

void ServerWatcher::StopCaptureWatch() {
    if (captureCheck_) {
        links_.scheduler.CancelCall(*captureCheck_);
        captureCheck_.reset();
    }
    if (captureGrowth_.Valid()) {
        links_.scheduler.Unwatch(captureGrowth_);
        links_.processes.CloseCaptureGrowth(captureGrowth_);
        captureGrowth_ = base::Waitable();
    }
    captureGrowthPid_ = 0;
}

void ServerWatcher::BeginEnding(int graceSeconds) {
    endingGraceS_ = graceSeconds;
    endingSinceMs_ = links_.clock.TickMs();
    hardKillMs_ = -1;
    links_.port.AskProcessesToEnd(settings_.exe);
    stopWait_.Enabled(true);
    Handle(WatchEvent::StopWaitDue);  // most processes are gone at once
}

void ServerWatcher::OnProcessEnd() {
    // Closed first: a descriptor left readable would wake the loop again and again.
    CloseEndWatch();
    StopCaptureWatch();
    links_.processes.Reap();
    endSeen_ = true;
    record_.ConsoleWindow = 0;
    Handle(WatchEvent::ProcessGone);
}

void ServerWatcher::CloseEndWatch() {
    endFdWindow_ = 0;
    if (endFd_.Valid()) {
        links_.scheduler.Unwatch(endFd_);
        links_.processes.CloseEndWatch(endFd_);
        endFd_ = {};
    }
}

void ServerWatcher::CheckProcess(bool endSeen) {
    links_.processes.Reap();
    // The end watch answers without a lookup: quiet, the process lives and keeps its window; ended,
    // it is gone, even when its pid names another process by now.
    const std::optional<bool> ended = endSeen ? std::optional<bool>(true) : links_.processes.HasEnded(endFd_);
    if (ended == false && endFdWindow_ != 0) {
        record_.ConsoleWindow = endFdWindow_;
        return;
    }
    record_.ConsoleWindow = ended == true ? 0 : links_.port.FindProcessWindow(record_.ProcessId);
    if (record_.ConsoleWindow != 0) {
        if (ended == false) {
            endFdWindow_ = record_.ConsoleWindow;
        }
        return;
    }
    Handle(WatchEvent::ProcessGone);
}

void ServerWatcher::Start() {
    Handle(WatchEvent::StartRequested);
}

void ServerWatcher::Stop() {
    Handle(WatchEvent::StopRequested);
}

void ServerWatcher::Restart() {
    Handle(WatchEvent::RestartRequested);
}

void ServerWatcher::SettingsChanged() {
    Handle(WatchEvent::SettingsChanged);
}

void ServerWatcher::SetAddress(std::string host, int32_t port) {
    record_.Host = std::move(host);
    record_.Port = port;
}

int16_t ServerWatcher::ToggleWindowShown() {
    record_.WindowShown = record_.WindowShown == 0 ? 1 : 0;
    return record_.WindowShown;
}

void ServerWatcher::AskProbe(ProbeAsk ask) {
    probeAsk_ = ask;
    if (ask == ProbeAsk::Watch) {
        probeAskedMs_ = links_.clock.TickMs();
    }
    probeWaitStep_ = 0;
    connection_->Open(record_.Host, record_.Port, links_.scheduler.NowMs());
    CheckProbe();
}

void ServerWatcher::CheckProbe() {
    if (probeAsk_ == ProbeAsk::None) {
        return;
    }
    const ProbeConnection::Outcome outcome = connection_->Check(links_.scheduler.NowMs());
    if (outcome == ProbeConnection::Outcome::Waiting) {
        // Soon at first (a live server accepts within a moment), then more rarely.
        static constexpr int kSteps[] = {5, 10, 20, 40, 80, 160, 250};
        probeWait_.Interval(kSteps[std::min<int>(probeWaitStep_, std::size(kSteps) - 1)]);
        ++probeWaitStep_;
        probeWait_.Enabled(true);
        return;
    }
    probeAsk_ = ProbeAsk::None;
    Handle(outcome == ProbeConnection::Outcome::Answered ? WatchEvent::ProbeAnswered
                                                         : WatchEvent::ProbeSilent);
}

std::optional<platform::LocalTime> ServerWatcher::NextTry() const {
    if (phase_ != WatchPhase::WaitingToRetry) {
        return std::nullopt;
    }
    return Later(links_.clock.Now(), retryAtMs_ - links_.clock.TickMs());
}

std::string ServerWatcher::StatusText() const {
    if (auto at = NextTry()) {
        return StatusWord() + " (next try at " + DateTimeText(*at) + ")";
    }
    return StatusWord();
}

std::string ServerWatcher::LastConsoleLine() const {
    const auto lines = platform::ReadConsoleTail(
        platform::ConsoleCaptureFile(links_.serverRoot, settings_.exe), 8, 16 * 1024);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->find_first_not_of(" \t") != std::string::npos) {
            // A warning line, not a dump: a long line is quoted by its first bytes.
            constexpr size_t kQuoted = 200;
            return it->size() <= kQuoted ? *it : it->substr(0, kQuoted) + "...";
        }
    }
    return {};
}

}  // namespace tamix
