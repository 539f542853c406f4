#include "core/principal.h"

#include "base/version.h"
#include "controls/form.h"
#include "controls/scheduler.h"
#include "controls/timer.h"
#include "core/main_window_layout.h"
#include "core/settings_store.h"
#include "core/startup.h"
#include "core/status_log.h"
#include "randomizer/randomizer.h"
#include "shell/shell.h"
#include "supervision/supervision.h"
#include "upgrade/upgrade.h"

namespace tamix {

LauncherVersion BuildVersion() {
    return {base::kVersionMajor, base::kVersionMinor, base::kVersionPatch};
}

Principal::Principal(platform::Platform& platform, controls::Scheduler& scheduler, std::string appFolder)
    : platform_(platform),
      scheduler_(scheduler),
      appFolder_(std::move(appFolder)),
      form_(std::make_unique<controls::Form>()) {
    while (appFolder_.size() > 1 && appFolder_.back() == '/') {
        appFolder_.pop_back();
    }
    if (appFolder_ == "/") {
        appFolder_.clear();  // the file system's root: ServerRoot is then "/"
    }
    // Controls first, so every subsystem finds them when it connects its handlers.
    CreateMainWindowControls(*form_, scheduler_);
    log_ = std::make_unique<StatusLog>(*this);
    settings_ = std::make_unique<SettingsStore>(*this);
    startup_ = std::make_unique<Startup>(*this);
    supervision_ = std::make_unique<Supervision>(*this);
    shell_ = std::make_unique<Shell>(*this);
    randomizer_ = std::make_unique<Randomizer>(*this);
    upgrade_ = std::make_unique<Upgrade>(*this);
}

Principal::~Principal() {
    // Subsystems go before the controls and timers they are connected to.
    upgrade_.reset();
    randomizer_.reset();
    shell_.reset();
    supervision_.reset();
    startup_.reset();
    settings_.reset();
    log_.reset();
    // The scheduler outlives us: no tick may reach a handler of this window any more.
    for (controls::Timer* timer : scheduler_.Timers()) {
        timer->Enabled(false);
        timer->Tick.DisconnectAll();
    }
}

void Principal::Load() {
    startup_->Load();
}

void Principal::AddLogEntry(const std::string& text, int kind) {
    log_->AddLogEntry(text, kind);
}

}  // namespace tamix
