#include "supervision/server_watcher.h"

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

}  // namespace

WatchStep DecideWatchStep(WatchPhase phase, WatchEvent event) {
    using A = WatchAction;
    using P = WatchPhase;
    // Starting, stopping and a failed start are the same from every phase: a start takes over what
    // runs, a stop ends whatever is left of the server.
    switch (event) {
        case WatchEvent::Spawned:
            return {P::Starting, {A::ArmDelay, A::ArmWatchdog}};
        case WatchEvent::FoundRunning:
            return {P::Watching, {A::FirstProbe, A::ArmWatchdog}};
        case WatchEvent::StartFailed:
            // Never leave a server that looks held without a process: no watchdog would notice.
            return {P::Stopped, {A::DisarmTimers, A::ForgetProcess, A::LogCannotStart, A::MarkStopped}};
        case WatchEvent::StopRequested:
            return {P::Stopping, {A::DisarmTimers, A::ForgetProcess, A::LogStopped, A::KillAndWait}};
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
                    // Killed here; the watchdog sees the console go and restarts it as a crash.
                    return {P::Frozen, {A::LogShuttingDown, A::ShowLastFailure, A::KillServer}};
                default:
                    return {phase, {}};
            }
        case P::Stopping:
            if (event == WatchEvent::ProcessEnded) {
                return {P::Stopped, {A::MarkStopped}};
            }
            return {phase, {}};
        case P::Stopped:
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
        case WatchPhase::Stopping:
            return "stopping";
        case WatchPhase::WaitingToRetry:
            return "waiting to retry";
    }
    return "?";
}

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
      exes_(state.Form().Get<controls::ComboBox>("Exes", index)),
      prior_(state.Form().Get<controls::ComboBox>("Prior", index)),
      button_(state.Form().Get<controls::Button>("bStart", index)),
      autokill_(state.Form().Get<controls::CheckBox>("chkAK", index)),
      timeout_(state.Form().Get<controls::TextBox>("TTO", index)),
      lamp_(state.Form().Get<controls::Label>("Sem", index)),
      lastFailure_(state.Form().Get<controls::Label>("lblErr")) {
    connections_.push_back(delay_.Tick.Connect([this] { DelayTick(); }));
    connections_.push_back(probe_.Tick.Connect([this] { ProbeTick(); }));
    connections_.push_back(countdown_.Tick.Connect([this] { CountdownTick(); }));
    connections_.push_back(watchdog_.Tick.Connect([this] {
        if (WatchdogTick()) {
            owner_.RestartAfterCrash(index_);
        }
    }));
    connections_.push_back(timeout_.Change.Connect([this] { ConvertTimeout(); }));
}

void ServerWatcher::Handle(WatchEvent event) {
    WatchStep step = DecideWatchStep(phase_, event);
    phase_ = step.next;
    for (WatchAction action : step.actions) {
        Run(action);
    }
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
            ProbeTick();
            state_.AddLogEntry(descriptor_.listening, Info);
            record_.Status = ComponentStatus::Running;
            break;
        case WatchAction::ArmProbe:
            probe_.Enabled(true);
            break;
        case WatchAction::ArmCountdown:
            countdown_.Enabled(true);
            break;
        case WatchAction::DisarmDelay:
            delay_.Enabled(false);
            break;
        case WatchAction::DisarmTimers:
            watchdog_.Enabled(false);
            probe_.Enabled(false);
            countdown_.Enabled(false);
            delay_.Enabled(false);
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
            record_.FreezeStart = state_.Services().clock.TickMs() / 1000;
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
            break;
        case WatchAction::KillAndWait:
            KillAndWait();
            Handle(WatchEvent::ProcessEnded);
            break;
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
    owner_.SetPriority(record_.ProcessId, Supervision::PriorityClassOf(prior_.ListIndex()));
}

void ServerWatcher::Stop() {
    Handle(WatchEvent::StopRequested);
}

void ServerWatcher::KillAndWait() {
    const std::string exe = ExeText();
    platform::Clock& clock = state_.Services().clock;
    const int64_t start = clock.TickMs();
    for (int round = 0;; ++round) {
        if (round > 0) {
            clock.SleepMs(5);  // a killed process takes a moment to end
        }
        const uint32_t pid = owner_.ProcessLeftToEnd(exe);
        if (pid == 0) {
            break;
        }
        if (clock.TickMs() - start >= stopGiveUpMs_) {
            state_.AddLogEntry(std::string(descriptor_.serverName) + ": " + exe + " (process " +
                                   std::to_string(pid) + ") could not be ended, giving up",
                               Error);
            break;
        }
        owner_.KillProcessesByName(exe);
    }
    state_.Services().processes.Reap();  // the servers just ended are our children
}

void ServerWatcher::DelayTick() {
    Handle(WatchEvent::DelayElapsed);
}

void ServerWatcher::ProbeTick() {
    if (autokill_.Value() == 0 || !FreezeProbingPossible(record_)) {
        return;
    }
    probe_.Enabled(false);
    Handle(owner_.ProbePort(record_.Host, record_.Port) ? WatchEvent::PortAnswered : WatchEvent::PortSilent);
}

void ServerWatcher::CountdownTick() {
    countdown_.Enabled(false);
    if (owner_.ProbePort(record_.Host, record_.Port)) {
        Handle(WatchEvent::PortAnswered);
        return;
    }
    const int64_t elapsed = state_.Services().clock.TickMs() / 1000 - record_.FreezeStart;
    Handle(elapsed > TimeoutSeconds() ? WatchEvent::FreezeTimedOut : WatchEvent::PortSilent);
}

bool ServerWatcher::WatchdogTick() {
    state_.Services().processes.Reap();
    record_.ConsoleWindow = owner_.FindProcessWindow(record_.ProcessId);
    if (record_.ConsoleWindow != 0) {
        return false;
    }
    Handle(WatchEvent::ConsoleGone);
    return true;
}

std::string ServerWatcher::StatusWord() const {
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
    // An emptied box keeps counting with the last number it held.
    if (auto value = ConvertTimeout()) {
        return *value;
    }
    return lastTimeout_.value_or(descriptor_.defaultTimeout);
}

std::string ServerWatcher::ExeText() const {
    return exes_.Text();
}

std::string ServerWatcher::PriorityText() const {
    return prior_.Text();
}

}  // namespace tamix
