#include "supervision/supervision.h"

#include <algorithm>
#include <filesystem>

#include "base/product.h"
#include "controls/button.h"
#include "controls/check_box.h"
#include "controls/form.h"
#include "controls/label.h"
#include "controls/list_controls.h"
#include "controls/option_button.h"
#include "controls/scheduler.h"
#include "controls/tab_strip.h"
#include "controls/text_box.h"
#include "core/launcher_state.h"
#include "core/number_text.h"
#include "core/settings_store.h"
#include "core/status_log.h"
#include "platform/dialogs.h"
#include "platform/network.h"
#include "platform/platform.h"
#include "supervision/port_probe.h"

namespace tamix {

namespace {

constexpr controls::Color kRunningButton{0, 192, 0};
constexpr controls::Color kIdleButton{192, 192, 192};

}  // namespace

// What one watcher asks of the launcher, answered by the supervision for server i.
class Supervision::Port : public WatcherPort {
  public:
    Port(Supervision& owner, int index) : owner_(owner), index_(index) {}
    uint32_t FindProcessId(std::string_view exe) override { return owner_.FindProcessId(exe); }
    void AskProcessesToEnd(std::string_view exe) override { owner_.AskProcessesToEnd(exe); }
    std::vector<uint32_t> KillProcessesByName(std::string_view exe) override {
        return owner_.KillProcessesByName(exe);
    }
    uint32_t ProcessLeftToEnd(std::string_view exe) override { return owner_.ProcessLeftToEnd(exe); }
    uint32_t FindProcessWindow(uint32_t pid) override { return owner_.FindProcessWindow(pid); }
    void SetPriority(uint32_t pid, int priorityIndex) override {
        owner_.SetServerPriority(index_, pid, priorityIndex);
    }
    void BeforeStart() override { owner_.BeforeStart(index_); }
    void Log(const std::string& text, int kind) override { owner_.state_.AddLogEntry(text, kind); }

  private:
    Supervision& owner_;
    const int index_;
};

Supervision::Supervision(LauncherState& state, SettingsStore& settings, MapStartHook& mapStart,
                         UpgradeTrigger& upgrade)
    : state_(state), settings_(settings), mapStart_(mapStart), upgrade_(upgrade) {
    controls::Form& form = state_.Form();
    for (int i = 0; i < 5; ++i) {
        startButtons_[i] = &form.Get<controls::Button>("bStart", i);
    }
    tabs_ = &form.Get<controls::TabStrip>("SSTab1");
    fullAutokill_ = &form.Get<controls::CheckBox>("chkAK", 3);
    lastFailure_ = &form.Get<controls::Label>("lblErr");
    platform::Services& services = state_.Services();
    for (int i = 0; i < kComponentCount; ++i) {
        controls_[i] = {&form.Get<controls::ComboBox>("Exes", i),
                        &form.Get<controls::ComboBox>("Prior", i),
                        startButtons_[i],
                        &form.Get<controls::CheckBox>("chkAK", i),
                        &form.Get<controls::TextBox>("TTO", i),
                        &form.Get<controls::Label>("Sem", i)};
        ports_[i] = std::make_unique<Port>(*this, i);
        watchers_[i] = std::make_unique<ServerWatcher>(
            i, WatcherLinks{*ports_[i], services.processes, services.clock, state_.Scheduler(), Probe(),
                            services.network, state_.AppFolder(), state_.ServerRoot});
        ReadSettings(i);
    }
    ConnectControls();
}

// Defined here and not in the header, where PortProbe is only declared: destroying the unique_ptr
// needs the complete type.
Supervision::~Supervision() = default;

void Supervision::SetStopGiveUpMs(int64_t ms) {
    for (auto& watcher : watchers_) {
        watcher->SetStopGiveUpMs(ms);
    }
}

void Supervision::ConnectControls() {
    auto& form = state_.Form();
    for (int i = 0; i < 5; ++i) {
        connections_.push_back(startButtons_[i]->Click.Connect([this, i] { StartClick(i); }));
    }
    for (int i = 0; i < kComponentCount; ++i) {
        ServerControls& c = controls_[i];
        ServerWatcher& watcher = *watchers_[i];
        connections_.push_back(c.prior->Click.Connect([this, i] { PriorClick(i); }));
        connections_.push_back(c.exes->ViewChanged.Connect([this, i] { ReadSettings(i); }));
        connections_.push_back(c.prior->ViewChanged.Connect([this, i] { ReadSettings(i); }));
        connections_.push_back(c.timeout->Change.Connect([this, i, &watcher] {
            ReadSettings(i);
            watcher.SettingsChanged();
        }));
        // Left, not changed: a "3" typed on its way to "30" is no refusal.
        connections_.push_back(c.timeout->LostFocus.Connect([this, i] { TimeoutBoxLeft(i); }));
        connections_.push_back(c.autokill->Click.Connect([this, i, &watcher] {
            ReadSettings(i);
            watcher.SettingsChanged();
        }));
        connections_.push_back(watcher.StateChanged.Connect([this, i] { ShowState(i); }));
        connections_.push_back(
            watcher.Reported.Connect([this, i](WatchReport report) { OnReport(i, report); }));
        controls::Control* show = form.Find("opt_ShowWin", i);
        if (auto* option = dynamic_cast<controls::OptionButton*>(show)) {
            connections_.push_back(option->Click.Connect([this, i] { ShowWinClick(i); }));
        } else if (auto* button = dynamic_cast<controls::Button*>(show)) {
            connections_.push_back(button->Click.Connect([this, i] { ShowWinClick(i); }));
        }
    }
}

void Supervision::ReadSettings(int i) {
    const ServerControls& c = controls_[i];
    WatchSettings& settings = watchers_[i]->Settings();
    settings.exe = c.exes->Text();
    settings.priorityText = c.prior->Text();
    settings.priorityIndex = c.prior->ListIndex();
    settings.autokill = c.autokill->Value() != 0;
    settings.timeoutS = TimeoutSeconds(i);
}

std::optional<int32_t> Supervision::BoxTimeout(int i) const {
    return WholeTextToInt32(controls_[i].timeout->Text());
}

int32_t Supervision::TimeoutSeconds(int i) {
    // Never stored below the minimum: it would refuse every start after the next load.
    if (auto value = BoxTimeout(i); value && *value >= kMinTimeoutSeconds) {
        lastTimeout_[i] = value;
        return *value;
    }
    return lastTimeout_[i].value_or(kServers[i].defaultTimeout);
}

void Supervision::TimeoutBoxLeft(int i) {
    controls::TextBox& box = *controls_[i].timeout;
    const std::optional<int32_t> value = BoxTimeout(i);
    if (!value || *value >= kMinTimeoutSeconds) {
        return;
    }
    state_.AddLogEntry(kMinTimeoutText, Warning);
    state_.Services().dialogs.MsgBox(kMinTimeoutText, platform::MsgIcon::Exclamation,
                                     platform::MsgButtons::Ok, 0, base::kProductName);
    box.Text(TimeoutText(i));
}

// The controls follow the phase: the Start button and the executable list say whether a process is
// held, the lamp's tool tip when a retry is due.
void Supervision::ShowState(int i) {
    const ServerWatcher& watcher = *watchers_[i];
    const ServerControls& c = controls_[i];
    const bool holds = PhaseHolds(watcher.Phase());
    c.exes->Enabled(!holds);
    c.button->Caption(holds ? "Stop" : "Start");
    c.button->BackColor(holds ? kRunningButton : kIdleButton);
    const auto next = watcher.NextTry();
    c.lamp->ToolTip(next ? "Waiting to retry, next try at " + DateTimeText(*next) : "");
    RunWaiters();
}

void Supervision::OnReport(int i, WatchReport report) {
    switch (report) {
        case WatchReport::Crashed:
        case WatchReport::FreezeTimedOut:
            lastFailure_->Caption(kServers[i].errPrefix + DateTimeText(state_.Services().clock.Now()));
            if (report == WatchReport::Crashed) {
                RestartAfterCrash(i);
            }
            break;
        case WatchReport::FreezeKilled:
            RestartAfterCrash(i);
            break;
        case WatchReport::Stopped:
            RunWaiters();
            break;
    }
}

void Supervision::StopThen(std::vector<int> servers, std::function<void()> then) {
    for (int i : servers) {
        Watcher(i).Stop();
    }
    // Every stop under way, not only these: the launcher's end waits for all of them.
    waiters_.push_back({std::move(servers), std::move(then)});
    RunWaiters();
}

void Supervision::RunWaiters() {
    if (runningWaiters_) {
        return;  // a waiter's own starts and stops come back here
    }
    runningWaiters_ = true;
    auto stopping = [this] {
        return std::any_of(watchers_.begin(), watchers_.end(),
                           [](const auto& w) { return w->Phase() == WatchPhase::Stopping; });
    };
    for (size_t k = 0; k < waiters_.size();) {
        const Waiter& waiter = waiters_[k];
        const bool waiting = waiter.servers.empty()
                                 ? stopping()
                                 : std::any_of(waiter.servers.begin(), waiter.servers.end(), [this](int i) {
                                       return watchers_[i]->Phase() == WatchPhase::Stopping;
                                   });
        if (waiting) {
            ++k;
            continue;
        }
        std::function<void()> then = std::move(waiters_[k].then);
        waiters_.erase(waiters_.begin() + static_cast<std::ptrdiff_t>(k));
        try {
            then();
        } catch (...) {
            runningWaiters_ = false;
            throw;
        }
        k = 0;  // the waiter may have started or stopped others
    }
    runningWaiters_ = false;
}

bool Supervision::StartWinsock(std::string& errorText) {
    const std::string setting =
        settings_.ReadRegValue(RegRoot::HKEY_LOCAL_MACHINE, kServersKey, "Winsock", "&H202");
    // A value that is not a version number asks for the default version.
    const uint16_t version = ParseWinsockVersion(setting).value_or(0x202);
    // Zero means success. errorText is written only on failure, so the caller must not read it
    // after a true result.
    const int32_t code = state_.Services().network.Startup(version);
    if (code != 0) {
        errorText = WinsockErrorText(code);
        return false;
    }
    return true;
}

void Supervision::StopWinsock() {
    state_.Services().network.Cleanup();
}

PortProbe& Supervision::Probe() {
    if (!probe_) {
        probe_ = std::make_unique<PortProbe>(state_.Services().network);
    }
    return *probe_;
}

bool Supervision::ProbePort(const std::string& host, int32_t port) {
    return Probe().ProbePort(host, port);
}

bool Supervision::Held(int i) {
    return Record(i).ProcessId > 0 || Watcher(i).Phase() == WatchPhase::WaitingToRetry;
}

std::vector<platform::ProcessEntry> Supervision::RootEntries(std::span<const std::string_view> exeNames) {
    root_.Root(state_.ServerRoot);
    return root_.Find(state_.Services().processes, exeNames);
}

}  // namespace tamix
