#include "launcher/principal.h"

#include "controls/check_box.h"
#include "controls/form.h"
#include "controls/label.h"
#include "controls/list_controls.h"
#include "controls/scheduler.h"
#include "controls/timer.h"
#include "core/settings_store.h"
#include "core/status_log.h"
#include "launcher/main_window.h"
#include "launcher/startup.h"
#include "notify/notifier.h"
#include "notify/notify_frame.h"
#include "platform/notify_channels.h"
#include "randomizer/random_source.h"
#include "randomizer/randomizer.h"
#include "shell/shell.h"
#include "supervision/supervision.h"
#include "upgrade/upgrade.h"

namespace tamix {

Principal::Principal(platform::Platform& platform, controls::Scheduler& scheduler, std::string appFolder)
    : LauncherState(platform, scheduler, std::move(appFolder)) {
    // Controls first, so every subsystem finds them when it binds them.
    CreateMainWindowControls(Form(), Scheduler());
    Form().Get<controls::CheckBox>("Check2").ToolTip(Services().autostart.ChoiceTip());
    log_ = std::make_unique<StatusLog>(*this);
    SetLogSink(log_.get());
    Scheduler().OnTickFailure([this](const controls::Timer& timer, const std::string& what) {
        HandlerFailed(timer.Name() + ".Tick", what);
    });
    settings_ = std::make_unique<SettingsStore>(*this);
    startup_ = std::make_unique<Startup>(*this);
    platform::Services& services = Services();
    randomizer_ =
        std::make_unique<Randomizer>(RandomizerLinks{Form(), Scheduler(), services.clock, services.dialogs,
                                                     *log_, *settings_, *this, random_, AppFolder()});
    upgrade_ = std::make_unique<Upgrade>(UpgradeLinks{Form(), *log_, *settings_, *this, services.clock,
                                                      services.dialogs, AppFolder(), nullptr});
    supervision_ = std::make_unique<Supervision>(*this, *settings_, *randomizer_, *upgrade_);
    supervision_->SetAddressReader([this](int i) { startup_->RereadAddress(i); });
    shell_ = std::make_unique<Shell>(*this, *settings_, *this, *supervision_);
    // The settings table, in the order the values were always loaded and saved.
    settings_->AddRows(supervision_->ServerSettingRows());
    settings_->AddRows(log_->SettingRows());
    settings_->AddRows(supervision_->AutoStartTabRow());
    settings_->AddRows(settings_->SettingRows());
    settings_->AddRows(supervision_->AutokillSettingRows());
    settings_->AddRows(upgrade_->SettingsRows());
    settings_->AddRows(randomizer_->SettingsRows());
    settings_->AddRows(shell_->WindowSettingRows());
    // The lamps and the tray picture change as soon as a server's state does.
    for (int i = 0; i < kComponentCount; ++i) {
        lampConnections_.push_back(supervision_->Watcher(i).StateChanged.Connect([this] {
            if (shell_) {
                shell_->ShowLamps();
            }
        }));
    }
    WireNotifier();
}

// The event stream, the journal, the notifications and the metrics follow the log and the watchers.
void Principal::WireNotifier() {
    platform::Services& services = Services();
    notifier_ = std::make_unique<Notifier>(
        NotifyLinks{Scheduler(), services.clock, *settings_, *log_, services.tray, Platform().webPoster,
                    Platform().commandRunner, Platform().serviceManager, Platform().journal,
                    [this] { return Form().Get<controls::Label>("SName").Caption(); }, nullptr,
                    [this](std::string& reason) { return Services().registry.KeepPrivate(reason); }});
    notifyFrame_ = std::make_unique<NotifyFrame>(Form(), *notifier_, *log_);
    notifyConnections_.push_back(log_->EntryAdded.Connect(
        [this](int kind, const std::string& line) { notifier_->LogEntry(kind, line); }));
    for (int i = 0; i < kComponentCount; ++i) {
        ServerWatcher& watcher = supervision_->Watcher(i);
        notifyConnections_.push_back(watcher.StateChanged.Connect([this, i, &watcher] {
            const WatchPhase phase = watcher.Phase();
            notifier_->ServerChanged(
                i, ServerView{watcher.StatusWord(), watcher.ShownPid(), phase == WatchPhase::Running,
                              phase == WatchPhase::Restarting, phase == WatchPhase::WaitingToRetry,
                              phase == WatchPhase::Crashed});
        }));
        notifyConnections_.push_back(watcher.Reported.Connect([this, i](WatchReport report) {
            if (report == WatchReport::FreezeTimedOut) {
                notifier_->FreezeKilling(i);
            }
        }));
    }
}

Principal::~Principal() {
    notifier_->LauncherEnding();
    notifyFrame_.reset();
    notifyConnections_.clear();
    notifier_.reset();
    lampConnections_.clear();
    // Subsystems go before the controls and timers they are connected to.
    shell_.reset();
    supervision_.reset();
    upgrade_.reset();
    randomizer_.reset();
    startup_.reset();
    settings_.reset();
    SetLogSink(nullptr);
    log_.reset();
    // The scheduler outlives us: no tick may reach a handler of this window any more.
    for (controls::Timer* timer : Scheduler().Timers()) {
        timer->Enabled(false);
        timer->Tick.DisconnectAll();
    }
    Scheduler().OnTickFailure(nullptr);
}

void Principal::HandlerFailed(const std::string& handler, const std::string& what) {
    AddLogEntry(handler + " failed: " + what, Error);
}

void Principal::Load() {
    startup_->Load();
    // The notifications' values are stored as they are set, not at the save; they are read once the
    // installation's key is known.
    if (!SettingsKey.empty()) {
        for (const SettingRow& row : notifier_->SettingRows()) {
            row.load(settings_->ReadSetting(row.name, row.defaultValue));
        }
        notifyFrame_->Show();
    }
    if (!ExitRequested()) {
        shell_->ShowLamps();  // the states start-up found, before any changes
    }
}

bool Principal::ConsoleCommand(const std::string& line, std::string& answer,
                               std::function<void(const std::string&)> later, bool* refused) {
    return randomizer_->ConsoleCommand(line, answer, refused) ||
           upgrade_->ConsoleCommand(line, answer, std::move(later), refused);
}

uint32_t Principal::ProcessId(int component) const {
    return supervision_->Record(component).ProcessId;
}

uint32_t Principal::ConsoleWindow(int component) const {
    return supervision_->Record(component).ConsoleWindow;
}

ComponentStatus Principal::Status(int component) const {
    return supervision_->Watcher(component).Status();
}

std::string Principal::SelectedExe(int component) const {
    return supervision_->ExeText(component);
}

void Principal::StartComponent(int component) {
    supervision_->StartComponent(component);
}

void Principal::StopThen(std::vector<int> components, std::function<void()> then) {
    supervision_->StopThen(std::move(components), std::move(then));
}

void Principal::AfterStops(std::function<void()> then) {
    supervision_->AfterStops(std::move(then));
}

void Principal::RestartRunningComponents() {
    supervision_->RestartRunningComponents();
}

}  // namespace tamix
