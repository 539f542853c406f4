#include "supervision/server_watcher.h"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <stdexcept>

#include "controls/button.h"
#include "controls/check_box.h"
#include "controls/form.h"
#include "controls/label.h"
#include "controls/list_controls.h"
#include "controls/scheduler.h"
#include "controls/text_box.h"
#include "controls/timer.h"
#include "core/launcher_state.h"
#include "core/number_text.h"
#include "core/status_log.h"
#include "platform/clock.h"
#include "platform/console_capture.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "supervision/probe_guard.h"
#include "supervision/port_probe.h"
#include "supervision/supervision.h"

namespace tamix {
namespace {

constexpr controls::Color kRunningButton{0, 192, 0};
constexpr controls::Color kIdleButton{192, 192, 192};
constexpr controls::Color kStoppedLight{128, 128, 128};

controls::Timer& TimerNamed(controls::Scheduler& scheduler, const char* name) {
    controls::Timer* timer = scheduler.FindTimer(name);
    if (!timer) {
        throw std::logic_error(std::string("supervision timer missing: ") + name);
    }
    return *timer;
}

// The local time `ms` later, by field arithmetic (a clock change meanwhile is not foreseen).
platform::LocalTime Later(const platform::LocalTime& t, int64_t ms) {
    std::tm parts{};
    parts.tm_year = t.Year - 1900;
    parts.tm_mon = t.Month - 1;
    parts.tm_mday = t.Day;
    parts.tm_hour = t.Hour;
    parts.tm_min = t.Minute;
    parts.tm_sec = t.Second;
    const std::time_t at = ::timegm(&parts) + static_cast<std::time_t>((ms + 999) / 1000);
    std::tm out{};
    ::gmtime_r(&at, &out);
    return platform::FromTm(out);
}

}  // namespace

ServerWatcher::ServerWatcher(int index, LauncherState& state, Supervision& owner)
    : index_(index),
      descriptor_(kServers[index]),
      state_(state),
      owner_(owner),
      record_(state.Components[index]),
      delay_(TimerNamed(state.Scheduler(), descriptor_.delayTimer)),
      probe_(TimerNamed(state.Scheduler(), descriptor_.probeTimer)),
      countdown_(TimerNamed(state.Scheduler(), descriptor_.countdownTimer)),
      watchdog_(TimerNamed(state.Scheduler(), descriptor_.watchdogTimer)),
      probeWait_(TimerNamed(state.Scheduler(), descriptor_.probeWaitTimer)),
      stopWait_(TimerNamed(state.Scheduler(), descriptor_.stopWaitTimer)),
      retry_(TimerNamed(state.Scheduler(), descriptor_.retryTimer)),
      exes_(state.Form().Get<controls::ComboBox>("Exes", index)),
      prior_(state.Form().Get<controls::ComboBox>("Prior", index)),
      button_(state.Form().Get<controls::Button>("bStart", index)),
      autokill_(state.Form().Get<controls::CheckBox>("chkAK", index)),
      timeout_(state.Form().Get<controls::TextBox>("TTO", index)),
      lamp_(state.Form().Get<controls::Label>("Sem", index)),
      lastFailure_(state.Form().Get<controls::Label>("lblErr")) {
    connection_ = std::make_unique<ProbeConnection>(owner_.Probe(), state_.Services().network);
    connections_.push_back(delay_.Tick.Connect([this] { DelayTick(); }));
    connections_.push_back(probe_.Tick.Connect([this] { ProbeTick(); }));
    connections_.push_back(countdown_.Tick.Connect([this] { CountdownTick(); }));
    connections_.push_back(watchdog_.Tick.Connect([this] {
        if (CheckProcess(false)) {
            owner_.RestartAfterCrash(index_);
        }
    }));
    connections_.push_back(probeWait_.Tick.Connect([this] {
        probeWait_.Enabled(false);
        CheckProbe();
    }));
    connections_.push_back(stopWait_.Tick.Connect([this] { StopWaitTick(); }));
    connections_.push_back(retry_.Tick.Connect([this] {
        retry_.Enabled(false);
        Start();
    }));
    connections_.push_back(timeout_.Change.Connect([this] {
        ConvertTimeout();
        ArmProbingIfHeld();
    }));
    connections_.push_back(autokill_.Click.Connect([this] { ArmProbingIfHeld(); }));
}

ServerWatcher::~ServerWatcher() {
    CloseEndWatch();
}

void ServerWatcher::Handle(WatchEvent event) {
    WatchStep step = DecideWatchStep(phase_, event);
    phase_ = step.next;
    for (WatchAction action : step.actions) {
        Run(action);
    }
    StateChanged();
}

void ServerWatcher::Run(WatchAction action) {
    switch (action) {
        case WatchAction::ArmDelay:
            delay_.Enabled(true);
            break;
        case WatchAction::ArmWatchdog:
            watchdog_.Enabled(true);
            break;
        case WatchAction::FirstProbe:
            // The listening line and Running follow the probe's outcome, as they followed the probe.
            listeningDue_ = true;
            ProbeTick();
            if (listeningDue_ && probeAsk_ == ProbeAsk::None) {
                FinishFirstProbe();
            }
            break;
        case WatchAction::ArmProbe:
            probe_.Enabled(true);
            break;
        case WatchAction::ArmCountdown: {
            // The last round ends when the timeout does, not up to a round later.
            const int64_t left = freezeStartMs_ + TimeoutSeconds() * 1000LL - state_.Services().clock.TickMs();
            countdown_.Interval(static_cast<int>(std::clamp<int64_t>(left, 1, kCountdownIntervalMs)));
            countdown_.Enabled(true);
            break;
        }
        case WatchAction::DisarmDelay:
            delay_.Enabled(false);
            break;
        case WatchAction::DisarmTimers:
            watchdog_.Enabled(false);
            probe_.Enabled(false);
            countdown_.Enabled(false);
            delay_.Enabled(false);
            probeWait_.Enabled(false);
            stopWait_.Enabled(false);
            retry_.Enabled(false);
            probeAsk_ = ProbeAsk::None;
            listeningDue_ = false;
            connection_->Close();
            CloseEndWatch();
            lamp_.ToolTip("");
            break;
        case WatchAction::ForgetProcess:
            record_.ProcessId = 0;
            break;
        case WatchAction::MarkRunning:
            record_.Status = ComponentStatus::Running;
            break;
        case WatchAction::MarkAlarm:
            record_.Status = ComponentStatus::Alarm;
            break;
        case WatchAction::MarkStopped:
            record_.Status = ComponentStatus::Stopped;
            lamp_.BackColor(kStoppedLight);
            exes_.Enabled(true);
            button_.Caption("Start");
            button_.BackColor(kIdleButton);
            break;
        case WatchAction::ClearFreeze:
            record_.FreezeStart = 0;
            break;
        case WatchAction::StartFreezeClock:
            // Silent since the probe was asked, not since it was given up on 2 s later.
            freezeStartMs_ = probeAskedMs_;
            record_.FreezeStart = freezeStartMs_ / 1000;
            break;
        case WatchAction::CountdownNow:
            CountdownTick();
            break;
        case WatchAction::LogFreeze:
            state_.AddLogEntry(descriptor_.freeze, Warning);
            break;
        case WatchAction::LogRecovered:
            state_.AddLogEntry(descriptor_.recovered, Info);
            break;
        case WatchAction::LogShuttingDown:
            state_.AddLogEntry(descriptor_.shuttingDown, Error);
            break;
        case WatchAction::LogCrashed:
            state_.AddLogEntry(descriptor_.crashed, Error);
            break;
        case WatchAction::LogStopped:
            state_.AddLogEntry(descriptor_.stopped, Warning);
            break;
        case WatchAction::LogCannotStart:
            state_.AddLogEntry(std::string(descriptor_.serverName) + " can't be started: " + failedPath_ + " (" +
                                   failedReason_ + ")",
                               Error);
            break;
        case WatchAction::ShowLastFailure:
            lastFailure_.Caption(descriptor_.errPrefix + DateTimeText(state_.Services().clock.Now()));
            break;
        case WatchAction::KillServer:
            owner_.KillProcessesByName(ExeText());
            if (phase_ == WatchPhase::Ending || phase_ == WatchPhase::Stopping) {
                hardKillMs_ = state_.Services().clock.TickMs();
            }
            break;
        case WatchAction::AskToEnd:
            BeginEnding(stopGraceS_);
            break;
        case WatchAction::AskToEndFrozen:
            BeginEnding(freezeGraceS_);
            break;
        case WatchAction::LogHardKill:
            state_.AddLogEntry(std::string(descriptor_.serverName) + " did not end within " +
                                   std::to_string(endingGraceS_) + " s, killed",
                               Warning);
            break;
        case WatchAction::LogGaveUp: {
            const std::string exe = ExeText();
            state_.AddLogEntry(std::string(descriptor_.serverName) + ": " + exe + " (process " +
                                   std::to_string(owner_.ProcessLeftToEnd(exe)) +
                                   ") could not be ended, giving up",
                               Error);
            break;
        }
        case WatchAction::CloseProbe:
            probeWait_.Enabled(false);
            probeAsk_ = ProbeAsk::None;
            connection_->Close();
            break;
        case WatchAction::ArmRetry: {
            const int delay = kRetryDelays[std::min<int>(retryStep_, std::size(kRetryDelays) - 1)];
            ++retryStep_;
            retry_.Interval(delay * 1000);
            retry_.Enabled(true);
            // The time shown is the tick's, which may join another timer's a little later.
            retryAtMs_ = state_.Services().clock.TickMs() + (retry_.DueMs() - state_.Scheduler().NowMs());
            break;
        }
        case WatchAction::LogRetry: {
            const int64_t inMs = retryAtMs_ - state_.Services().clock.TickMs();
            const std::string at = DateTimeText(Later(state_.Services().clock.Now(), inMs));
            const std::string last = LastConsoleLine();
            state_.AddLogEntry(std::string(descriptor_.serverName) + " ended within 60 s of its start " +
                                   std::to_string(quickEnds_) + " times in a row; its last output: " +
                                   (last.empty() ? "(none)" : "\"" + last + "\"") + "; next try at " + at,
                               Warning);
            lamp_.ToolTip("Waiting to retry, next try at " + at);
            break;
        }
        case WatchAction::DisarmRetry:
            retry_.Enabled(false);
            lamp_.ToolTip("");
            break;
        case WatchAction::ResetRetries:
            quickEnds_ = 0;
            retryStep_ = 0;
            break;
        case WatchAction::WatchProcessEnd: {
            CloseEndWatch();
            startedMs_ = state_.Services().clock.TickMs();
            endFd_ = state_.Services().processes.WatchEnd(record_.ProcessId);
            if (endFd_.Valid()) {
                state_.Scheduler().Watch(endFd_, [this] { OnProcessEnd(); });
            }
            break;
        }
    }
}

void ServerWatcher::BeginEnding(int graceSeconds) {
    endingGraceS_ = graceSeconds;
    endingSinceMs_ = state_.Services().clock.TickMs();
    hardKillMs_ = -1;
    owner_.AskProcessesToEnd(ExeText());
    stopWait_.Enabled(true);
    StopWaitTick();  // most processes are gone at once
}

void ServerWatcher::StopWaitTick(bool endSeen) {
    const int64_t now = state_.Services().clock.TickMs();
    const std::string exe = ExeText();
    if (phase_ == WatchPhase::Ending) {
        // Ending after a freeze: its end is a crash, handled (and restarted) at once.
        state_.Services().processes.Reap();
        if (endSeen || owner_.FindProcessWindow(record_.ProcessId) == 0) {
            if (CheckProcess(endSeen)) {
                owner_.RestartAfterCrash(index_);
            }
            return;
        }
        if (hardKillMs_ < 0 && now - endingSinceMs_ >= endingGraceS_ * 1000LL) {
            Handle(WatchEvent::GraceOver);
        }
        return;
    }
    if (phase_ != WatchPhase::Stopping) {
        stopWait_.Enabled(false);
        return;
    }
    state_.Services().processes.Reap();  // the servers just ended are our children
    if (owner_.ProcessLeftToEnd(exe) == 0) {
        Handle(WatchEvent::ProcessEnded);
        return;
    }
    if (hardKillMs_ < 0) {
        if (now - endingSinceMs_ >= endingGraceS_ * 1000LL) {
            Handle(WatchEvent::GraceOver);
        }
    } else if (now - hardKillMs_ >= stopGiveUpMs_) {
        Handle(WatchEvent::StopGaveUp);
    } else {
        owner_.KillProcessesByName(exe);  // one started meanwhile, or one that ignored the first
    }
}

void ServerWatcher::OnProcessEnd() {
    // Closed first: a descriptor left readable would wake the loop again and again.
    CloseEndWatch();
    switch (phase_) {
        case WatchPhase::Stopping:
        case WatchPhase::Ending:
            StopWaitTick(true);
            break;
        case WatchPhase::Starting:
        case WatchPhase::Watching:
        case WatchPhase::Frozen:
            if (CheckProcess(true)) {
                owner_.RestartAfterCrash(index_);
            }
            break;
        case WatchPhase::Stopped:
        case WatchPhase::WaitingToRetry:
            break;
    }
}

void ServerWatcher::CloseEndWatch() {
    endFdWindow_ = 0;
    if (endFd_.Valid()) {
        state_.Scheduler().Unwatch(endFd_);
        state_.Services().processes.CloseEndWatch(endFd_);
        endFd_ = {};
    }
}

void ServerWatcher::Start() {
    exes_.Enabled(false);
    button_.Caption("Stop");
    button_.BackColor(kRunningButton);
    owner_.BeforeStart(index_);

    const std::string exe = ExeText();
    const std::string priority = PriorityText();
    record_.ProcessId = owner_.FindProcessId(exe);
    record_.OutputCaptured = false;
    if (record_.ProcessId == 0) {
        failedPath_ = state_.AppFolder() + "/" + exe;
        if (exe.empty()) {
            failedReason_ = "no executable is selected";
            Handle(WatchEvent::StartFailed);
            return;
        }
        const platform::SpawnResult spawned = state_.Services().processes.Spawn(
            failedPath_, platform::ConsoleCaptureFile(state_.ServerRoot, exe));
        if (spawned.Pid == 0) {
            failedReason_ = spawned.Error;
            Handle(WatchEvent::StartFailed);
            return;
        }
        record_.ProcessId = spawned.Pid;
        record_.OutputCaptured = true;
        state_.AddLogEntry(descriptor_.started + priority + " Priority]", Info);
        Handle(WatchEvent::Spawned);
    } else {
        state_.AddLogEntry("[" + exe + "] was found in memory!", Info);
        state_.AddLogEntry(descriptor_.underControl + priority + " Priority]", Info);
        Handle(WatchEvent::FoundRunning);
    }
    if (record_.ProcessId != 0) {
        owner_.SetPriority(record_.ProcessId, Supervision::PriorityClassOf(prior_.ListIndex()));
    }
}

void ServerWatcher::Restart() {
    const int64_t ranMs = state_.Services().clock.TickMs() - startedMs_;
    if (ranMs < 60000) {
        ++quickEnds_;
    } else {
        quickEnds_ = 0;
        if (ranMs >= 300000) {
            retryStep_ = 0;
        }
    }
    if (quickEnds_ >= 3 && phase_ == WatchPhase::Stopped) {
        Handle(WatchEvent::RetryLater);
        return;
    }
    Start();
}

void ServerWatcher::Stop() {
    Handle(WatchEvent::StopRequested);
}

void ServerWatcher::StopAndWait() {
    Stop();
    platform::Clock& clock = state_.Services().clock;
    while (phase_ == WatchPhase::Stopping) {
        clock.SleepMs(5);  // a process asked to end takes a moment
        StopWaitTick();
    }
}

void ServerWatcher::DelayTick() {
    Handle(WatchEvent::DelayElapsed);
}

void ServerWatcher::ProbeTick() {
    if (autokill_.Value() == 0 || !FreezeProbingPossible(record_)) {
        return;
    }
    probe_.Enabled(false);
    AskProbe(ProbeAsk::Watch);
}

void ServerWatcher::CountdownTick() {
    countdown_.Enabled(false);
    AskProbe(ProbeAsk::Countdown);
}

void ServerWatcher::AskProbe(ProbeAsk ask) {
    probeAsk_ = ask;
    if (ask == ProbeAsk::Watch) {
        probeAskedMs_ = state_.Services().clock.TickMs();
    }
    probeWaitStep_ = 0;
    connection_->Open(record_.Host, record_.Port, state_.Scheduler().NowMs());
    CheckProbe();
}

void ServerWatcher::CheckProbe() {
    if (probeAsk_ == ProbeAsk::None) {
        return;
    }
    const ProbeConnection::Outcome outcome = connection_->Check(state_.Scheduler().NowMs());
    if (outcome == ProbeConnection::Outcome::Waiting) {
        // Soon at first (a live server accepts within a moment), then more rarely.
        static constexpr int kSteps[] = {5, 10, 20, 40, 80, 160, 250};
        probeWait_.Interval(kSteps[std::min<int>(probeWaitStep_, std::size(kSteps) - 1)]);
        ++probeWaitStep_;
        probeWait_.Enabled(true);
        return;
    }
    const ProbeAsk ask = probeAsk_;
    probeAsk_ = ProbeAsk::None;
    const bool answered = outcome == ProbeConnection::Outcome::Answered;
    if (ask == ProbeAsk::Watch) {
        Handle(answered ? WatchEvent::PortAnswered : WatchEvent::PortSilent);
    } else if (answered) {
        Handle(WatchEvent::PortAnswered);
    } else {
        // Silent for the whole timeout the operator set: to the millisecond, not in whole seconds past it.
        const int64_t elapsedMs = state_.Services().clock.TickMs() - freezeStartMs_;
        Handle(elapsedMs >= TimeoutSeconds() * 1000LL ? WatchEvent::FreezeTimedOut : WatchEvent::PortSilent);
    }
    if (listeningDue_) {
        FinishFirstProbe();
    }
}

void ServerWatcher::FinishFirstProbe() {
    listeningDue_ = false;
    // A server that ended meanwhile is not listening; the crash handling says what happened.
    if (record_.ProcessId == 0 || owner_.FindProcessWindow(record_.ProcessId) == 0) {
        return;
    }
    state_.AddLogEntry(descriptor_.listening, Info);
    record_.Status = ComponentStatus::Running;
    StateChanged();
}

void ServerWatcher::ArmProbingIfHeld() {
    // The box is a promise: a held server checked for autokill is probed within one interval.
    if (phase_ == WatchPhase::Watching && autokill_.Value() != 0 && !probe_.Enabled() &&
        probeAsk_ == ProbeAsk::None) {
        probe_.Enabled(true);
    }
}

bool ServerWatcher::CheckProcess(bool endSeen) {
    platform::Processes& processes = state_.Services().processes;
    processes.Reap();
    // The end watch answers without a lookup: quiet, the process lives and keeps its window; ended,
    // it is gone, even when its pid names another process by now.
    const std::optional<bool> ended = endSeen ? std::optional<bool>(true) : processes.HasEnded(endFd_);
    if (ended == false && endFdWindow_ != 0) {
        record_.ConsoleWindow = endFdWindow_;
        return false;
    }
    record_.ConsoleWindow = ended == true ? 0 : owner_.FindProcessWindow(record_.ProcessId);
    if (record_.ConsoleWindow != 0) {
        if (ended == false) {
            endFdWindow_ = record_.ConsoleWindow;
        }
        return false;
    }
    Handle(WatchEvent::ConsoleGone);
    return true;
}

std::string ServerWatcher::LastConsoleLine() const {
    const auto lines =
        platform::ReadConsoleTail(platform::ConsoleCaptureFile(state_.ServerRoot, ExeText()), 8, 16 * 1024);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->find_first_not_of(" \t") != std::string::npos) {
            return *it;
        }
    }
    return {};
}

std::string ServerWatcher::StateWord() const {
    switch (phase_) {
        case WatchPhase::Starting:
            // Restarted after a crash: the lamp still shows the alarm until the first probe.
            return record_.Status == ComponentStatus::Alarm ? "Alarm" : "Starting";
        case WatchPhase::Watching:
            // Without freeze autokill nothing probes it: held, but not known to answer.
            return record_.Status == ComponentStatus::Running ? "Running" : "Started";
        case WatchPhase::Frozen:
        case WatchPhase::Ending:
            return "Frozen";
        case WatchPhase::Stopping:
            return "Stopping";
        case WatchPhase::WaitingToRetry:
            return "Waiting to retry";
        case WatchPhase::Stopped:
            break;
    }
    return record_.Status == ComponentStatus::Alarm ? "Alarm" : "Stopped";
}

std::string ServerWatcher::StatusWord() const {
    switch (phase_) {
        case WatchPhase::WaitingToRetry:
            return "Waiting to retry (next try at " +
                   DateTimeText(
                       Later(state_.Services().clock.Now(), retryAtMs_ - state_.Services().clock.TickMs())) +
                   ")";
        case WatchPhase::Stopping:
            return "Stopping";
        default:
            break;
    }
    switch (record_.Status) {
        case ComponentStatus::Running:
            return "Running";
        case ComponentStatus::Alarm:
            return "Alarm";
        default:
            // Stopped until the first probe, and for good without freeze autokill.
            return record_.ProcessId != 0 ? "Started" : "Stopped";
    }
}

std::optional<int32_t> ServerWatcher::ConvertTimeout() {
    auto value = WholeTextToInt32(timeout_.Text());
    if (value) {
        lastTimeout_ = value;
    }
    return value;
}

int32_t ServerWatcher::TimeoutSeconds() {
    // A box that does not read as a number keeps counting with the last number it held.
    if (auto value = ConvertTimeout()) {
        return *value;
    }
    return lastTimeout_.value_or(descriptor_.defaultTimeout);
}

std::string ServerWatcher::TimeoutText() {
    return std::to_string(TimeoutSeconds());
}

std::string ServerWatcher::ExeText() const {
    return exes_.Text();
}

std::string ServerWatcher::PriorityText() const {
    return prior_.Text();
}

}  // namespace tamix
