#include "core/main_window_layout.h"

#include <string>

#include "base/product.h"
#include "controls/controls.h"

namespace tamix {

namespace {

using controls::Placement;

constexpr const char* kFrames[3] = {"Login Server", "Char Server", "Map Server"};
constexpr const char* kExeTips[3] = {"Select your login server exe", "Seect your char server exe",
                                     "Select your map server exe"};
constexpr const char* kStartTips[3] = {"Start/Stop login server", "Start/Stop char server",
                                       "Start/Stop map server"};
constexpr const char* kServerWords[3] = {"login server", "char server", "map server"};
constexpr const char* kShowCaptions[3] = {"Show Login", "Show Char", "Show Map"};
constexpr const char* kLampCaptions[3] = {" Login", " Char", " Map"};
constexpr const char* kMainControl = "Main Control";
// The status lights' frame has no caption of its own; a blank one names it.
constexpr const char* kLampFrame = " ";

void AddComponentFrame(controls::Form& form, int i) {
    const std::string frame = kFrames[i];

    auto& exes = form.Add<controls::ComboBox>("Exes", i);
    exes.ToolTip(kExeTips[i]);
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
    start.ToolTip(kStartTips[i]);
    start.BackColor(controls::Color{192, 192, 192});
    start.Place(Placement{kConfigurationTab, frame, 1, 2, 1, ""});

    auto& autokill = form.Add<controls::CheckBox>("chkAK", i);
    autokill.Caption("Freeze Autokill after");
    autokill.Place(Placement{kConfigurationTab, frame, 2, 0, 1, ""});

    auto& timeout = form.Add<controls::TextBox>("TTO", i);
    timeout.MaxLength(4);
    timeout.Text("15");
    timeout.ToolTip(std::string("When freeze detected, how many time will wait before kill and restart ") +
                    kServerWords[i]);
    timeout.Place(Placement{kConfigurationTab, frame, 2, 1, 1, ""});

    auto& seconds = form.Add<controls::Label>("lblSec", i);
    seconds.Caption("sec.");
    seconds.Place(Placement{kConfigurationTab, frame, 2, 2, 1, ""});
}

void AddConfigurationTab(controls::Form& form) {
    for (int i = 0; i < 3; ++i) {
        AddComponentFrame(form, i);
    }
    auto& fullAutokill = form.Add<controls::CheckBox>("chkAK", 3);
    fullAutokill.Caption("Restart All components with Map Autokill");
    fullAutokill.Place(Placement{kConfigurationTab, kFrames[2], 3, 0, 3, ""});

    auto& runAtStartup = form.Add<controls::CheckBox>("Check2");
    runAtStartup.Caption("Run at startup");
    runAtStartup.ToolTip("Run when Windows startup?");
    runAtStartup.Place(Placement{kConfigurationTab, kMainControl, 0, 0, 1, ""});

    auto& minimized = form.Add<controls::CheckBox>("SMinimized");
    minimized.Caption("Start Minimized");
    minimized.ToolTip("Hide the main window at start?");
    minimized.Place(Placement{kConfigurationTab, kMainControl, 0, 1, 1, ""});

    auto& writeLog = form.Add<controls::CheckBox>("WLog");
    writeLog.Caption("Logfile");
    writeLog.ToolTip("Save status in log file?");
    writeLog.Place(Placement{kConfigurationTab, kMainControl, 1, 0, 1, ""});

    auto& level = form.Add<controls::ComboBox>("LogH");
    for (const char* item : {"Everything", "Errors & Warn & Extra", "Errors & Warnings", "Only Errors!"}) {
        level.AddItem(item);
    }
    level.ToolTip("What status messages will be saved in the log file?");
    level.Place(Placement{kConfigurationTab, kMainControl, 1, 1, 1, ""});

    auto& startAll = form.Add<controls::Button>("bStart", 3);
    startAll.Caption("Start All");
    startAll.ToolTip("Start all servers");
    startAll.Place(Placement{kConfigurationTab, kMainControl, 2, 0, 1, ""});

    auto& stopAll = form.Add<controls::Button>("bStart", 4);
    stopAll.Caption("Stop All");
    stopAll.ToolTip("Stop all servers");
    stopAll.Place(Placement{kConfigurationTab, kMainControl, 2, 1, 1, ""});

    auto& serverName = form.Add<controls::Label>("SName");
    serverName.Place(Placement{kConfigurationTab, "", 0, 0, 1, "Server Name:"});
}

void AddStatusTab(controls::Form& form) {
    auto& log = form.Add<controls::RichTextBox>("RTLog");
    log.FontName("Arial");
    log.FontSize(8.25);
    log.Place(Placement{kStatusTab, "", 0, 0, 3, ""});

    auto group = controls::OptionGroup::Create();
    for (int i = 0; i < 3; ++i) {
        auto& show = form.Add<controls::OptionButton>("opt_ShowWin", i);
        show.Caption(kShowCaptions[i]);
        show.Style(controls::ButtonStyle::Graphical);
        show.Place(Placement{kStatusTab, "", 1, i, 1, ""});
        group->Add(show);
    }
    for (int i = 0; i < 3; ++i) {
        auto& lamp = form.Add<controls::Label>("Sem", i);
        lamp.BackColor(controls::Color{192, 192, 192});
        lamp.Place(Placement{kStatusTab, kLampFrame, 0, i, 1, kLampCaptions[i]});
    }
    auto& lastFailure = form.Add<controls::Label>("lblErr");
    lastFailure.Caption(" none");
    lastFailure.Place(Placement{kStatusTab, kLampFrame, 1, 0, 3, "Last failure:"});

    auto& memory = form.Add<controls::Label>("PMemory");
    memory.Caption("loading....");
    memory.Place(Placement{kStatusTab, "", 2, 2, 1, "Free Memory:"});
}

void AddTimers(controls::Scheduler& scheduler) {
    struct TimerSpec {
        const char* name;
        int interval;
        bool enabled;
    };
    static constexpr TimerSpec kTimers[] = {
        {"PrepL", 3000, false},    {"PrepC", 5000, false}, {"PrepM", 10000, false},
        {"TTL", 5000, false},      {"TTC", 5000, false},   {"TTM", 5000, false},
        {"TLogin", 2000, false},   {"TChar", 2000, false}, {"TMap", 2000, false},
        {"LCtrl", 5000, false},    {"CCtrl", 5000, false}, {"MCtrl", 5000, false},
        {"tmrAlarma", 2000, true}, {"Mem", 5000, true},    {"tmr_Calendar", 15000, false},
    };
    for (const TimerSpec& timer : kTimers) {
        scheduler.CreateTimer(timer.name, timer.interval, timer.enabled);
    }
}

}  // namespace

void CreateMainWindowControls(controls::Form& form, controls::Scheduler& scheduler) {
    auto& window = form.Add<controls::Window>("Principal");
    window.Caption(base::kProductName);

    auto& tabs = form.Add<controls::TabStrip>("SSTab1");
    for (const char* caption : {"Status", "Configuration", "Upgrade Server", "Randomizer"}) {
        tabs.AddTab(caption);
    }
    tabs.Tab(kStatusTab);

    AddStatusTab(form);
    AddConfigurationTab(form);
    AddTimers(scheduler);
}

}  // namespace tamix
