/*
 * Ties the servers' watchers to the window's controls and to the network and process services they
 * share. The constructor fetches its controls from the form, so they must have been added before,
 * then makes one watcher per server and connects the clicks. The port probe is made on first use
 * and then shared, while the process search takes over the current server root on each call.
 */
#include "supervision/supervision.h"

#include <filesystem>

#include "controls/button.h"
#include "controls/check_box.h"
#include "controls/tab_strip.h"
#include "controls/form.h"
#include "controls/list_controls.h"
#include "controls/option_button.h"
#include "controls/scheduler.h"
#include "core/launcher_state.h"
#include "core/settings_store.h"
#include "platform/network.h"
#include "platform/platform.h"
#include "supervision/port_probe.h"

namespace tamix {

Supervision::Supervision(LauncherState& state, SettingsStore& settings, MapStartHook& mapStart,
                         UpgradeTrigger& upgrade)
    : state_(state), settings_(settings), mapStart_(mapStart), upgrade_(upgrade) {
    controls::Form& form = state_.Form();
    for (int i = 0; i < 5; ++i) {
        startButtons_[i] = &form.Get<controls::Button>("bStart", i);
    }
    tabs_ = &form.Get<controls::TabStrip>("SSTab1");
    fullAutokill_ = &form.Get<controls::CheckBox>("chkAK", 3);
    // The watchers must exist before ConnectControls runs, because it asks each of them for its
    // Prior box.
    for (int i = 0; i < kComponentCount; ++i) {
        watchers_[i] = std::make_unique<ServerWatcher>(i, state_, *this);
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
        connections_.push_back(watchers_[i]->PriorBox().Click.Connect([this, i] { PriorClick(i); }));
        controls::Control* show = form.Find("opt_ShowWin", i);
        // opt_ShowWin may be an option button or a plain button. With any other control, or none,
        // this server simply gets no handler.
        if (auto* option = dynamic_cast<controls::OptionButton*>(show)) {
            connections_.push_back(option->Click.Connect([this, i] { ShowWinClick(i); }));
        } else if (auto* button = dynamic_cast<controls::Button*>(show)) {
            connections_.push_back(button->Click.Connect([this, i] { ShowWinClick(i); }));
        }
    }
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
    // A server waiting to retry has no process, yet it would start again by itself. Counting it as
    // held lets Stop All cancel that restart.
    return state_.Components[i].ProcessId > 0 || Watcher(i).Phase() == WatchPhase::WaitingToRetry;
}

std::vector<platform::ProcessEntry> Supervision::RootEntries(std::span<const std::string_view> exeNames) {
    root_.Root(state_.ServerRoot);
    return root_.Find(state_.Services().processes, exeNames);
}

}  // namespace tamix
