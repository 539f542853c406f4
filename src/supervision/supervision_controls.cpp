#include "supervision/supervision_controls.h"

#include <string>

#include "controls/controls.h"
#include "core/main_window_layout.h"
#include "core/server_descriptor.h"

namespace tamix {

namespace {

using controls::Placement;

void AddServerFrame(controls::Form& form, int i) {
    const ServerDescriptor& server = kServers[i];
    const std::string frame = server.serverName;

    auto& exes = form.Add<controls::ComboBox>("Exes", i);
    exes.ToolTip(server.exeTip);
    exes.Place(Placement{kConfigurationTab, frame, 0, 0, 3, "File:"});

    auto& prior = form.Add<controls::ComboBox>("Prior", i);
    for (const char* item : {"V-Low", "Low", "Norm", "High", "V-High!"}) {
        prior.AddItem(item);
    }
    prior.ToolTip("Set Prority of this component");
    prior.Place(Placement{kConfigurationTab, frame, 1, 0, 1, ""});

    auto& autoStart = form.Add<controls::CheckBox>("chkAutoStart", i);
    autoStart.Caption("Auto start");
    autoStart.ToolTip("Autorun this component when aplication start");
    autoStart.Place(Placement{kConfigurationTab, frame, 1, 1, 1, ""});

    auto& start = form.Add<controls::Button>("bStart", i);
    start.Caption("Start");
    start.ToolTip(server.startTip);
    start.BackColor(controls::Color{192, 192, 192});
    start.Place(Placement{kConfigurationTab, frame, 1, 2, 1, ""});

    auto& autokill = form.Add<controls::CheckBox>("chkAK", i);
    autokill.Caption("Freeze Autokill after");
    autokill.ToolTip(std::string("Kill and restart the ") + server.word +
                     " server when its port stops answering for the seconds beside");
    autokill.Place(Placement{kConfigurationTab, frame, 2, 0, 1, ""});

    auto& timeout = form.Add<controls::TextBox>("TTO", i);
    timeout.MaxLength(4);
    timeout.Text("15");
    timeout.ToolTip(server.timeoutTip);
    timeout.Place(Placement{kConfigurationTab, frame, 2, 1, 1, ""});

    auto& seconds = form.Add<controls::Label>("lblSec", i);
    seconds.Caption("sec.");
    seconds.Place(Placement{kConfigurationTab, frame, 2, 2, 1, ""});
}

}  // namespace

void AddSupervisionStatusControls(controls::Form& form) {
    auto group = controls::OptionGroup::Create();
    for (int i = 0; i < kComponentCount; ++i) {
        auto& show = form.Add<controls::OptionButton>("opt_ShowWin", i);
        show.Caption(kServers[i].showCaption);
        show.Style(controls::ButtonStyle::Graphical);
        show.Place(Placement{kStatusTab, "", 1, i, 1, ""});
        group->Add(show);
    }
    for (int i = 0; i < kComponentCount; ++i) {
        auto& lamp = form.Add<controls::Label>("Sem", i);
        lamp.BackColor(controls::Color{192, 192, 192});
        lamp.Place(Placement{kStatusTab, kLampFrame, 0, i, 1, kServers[i].lampCaption});
    }
    auto& lastFailure = form.Add<controls::Label>("lblErr");
    lastFailure.Caption(" none");
    lastFailure.Place(Placement{kStatusTab, kLampFrame, 1, 0, 3, "Last failure:"});
}

void AddServerFrames(controls::Form& form) {
    for (int i = 0; i < kComponentCount; ++i) {
        AddServerFrame(form, i);
    }
    auto& fullAutokill = form.Add<controls::CheckBox>("chkAK", 3);
    fullAutokill.Caption("Restart All components with Map Autokill");
    fullAutokill.ToolTip("When the map server is killed or crashes, restart the char and login servers too");
    fullAutokill.Place(Placement{kConfigurationTab, kServers[kMap].serverName, 3, 0, 3, ""});
}

void AddStartAllButtons(controls::Form& form) {
    auto& startAll = form.Add<controls::Button>("bStart", 3);
    startAll.Caption("Start All");
    startAll.ToolTip("Start all servers");
    startAll.Place(Placement{kConfigurationTab, kMainControlFrame, 2, 0, 1, ""});

    auto& stopAll = form.Add<controls::Button>("bStart", 4);
    stopAll.Caption("Stop All");
    stopAll.ToolTip("Stop all servers");
    stopAll.Place(Placement{kConfigurationTab, kMainControlFrame, 2, 1, 1, ""});
}

void AddSupervisionTimers(controls::Scheduler& scheduler) {
    // Each kind in server order, one kind after another, as the window always had them.
    // The delay lets a server open its port before the first probe, and the retry's time is shown:
    // neither may come early.
    for (const ServerDescriptor& server : kServers) {
        scheduler.CreateTimer(server.delayTimer, server.delayMs, false).NeverEarly(true);
    }
    for (const ServerDescriptor& server : kServers) {
        scheduler.CreateTimer(server.probeTimer, kProbeIntervalMs, false);
    }
    for (const ServerDescriptor& server : kServers) {
        scheduler.CreateTimer(server.countdownTimer, kCountdownIntervalMs, false).NeverEarly(true);
    }
    for (const ServerDescriptor& server : kServers) {
        scheduler.CreateTimer(server.watchdogTimer, kWatchdogIntervalMs, false);
    }
    for (const ServerDescriptor& server : kServers) {
        scheduler.CreateTimer(server.probeWaitTimer, 5, false);
        scheduler.CreateTimer(server.stopWaitTimer, kStopWaitIntervalMs, false);
        scheduler.CreateTimer(server.retryTimer, 10000, false).NeverEarly(true);
    }
}

}  // namespace tamix
