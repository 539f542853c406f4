#include "shell/shell.h"

#include "base/product.h"
#include "controls/button.h"
#include "controls/form.h"
#include "controls/label.h"
#include "controls/scheduler.h"
#include "controls/timer.h"
#include "controls/window.h"
#include "core/launcher_state.h"
#include "core/main_window_layout.h"
#include "core/number_text.h"
#include "core/settings_store.h"
#include "platform/platform.h"
#include "platform/tray.h"

namespace tamix {

Shell::Shell(LauncherState& state, SettingsStore& settings, ServerControl& servers, NetworkSession& network)
    : state_(state),
      settings_(settings),
      servers_(servers),
      network_(network),
      statusLight_(state, *this, servers),
      memoryGauge_(&state.Services().memory) {
    controls::Form& form = state_.Form();
    window_ = dynamic_cast<controls::Window*>(form.Find("Principal"));
    memoryLabel_ = dynamic_cast<controls::Label*>(form.Find("PMemory"));
    if (!form.Find("Command1")) {
        auto& unload = form.Add<controls::Button>("Command1");
        unload.ToolTip("Unload Launcher without stop the server. (Upgrade Launcher)");
        unload.Place({kConfigurationTab, kMainControlFrame, 2, 2, 1, ""});
    }
    if (auto* unload = dynamic_cast<controls::Button*>(form.Find("Command1"))) {
        connections_.push_back(unload->Click.Connect([this] { UnloadLauncher(); }));
    }
    if (controls::Timer* alarm = state_.Scheduler().FindTimer("tmrAlarma")) {
        connections_.push_back(alarm->Tick.Connect([this] { statusLight_.Tick(); }));
    }
    if (controls::Timer* mem = state_.Scheduler().FindTimer("Mem")) {
        connections_.push_back(mem->Tick.Connect([this] { OnMemTick(); }));
    }
    if (controls::Window* window = MainWindow()) {
        connections_.push_back(window->Resize.Connect([this] { OnResize(); }));
        connections_.push_back(window->QueryUnload.Connect([this](bool& cancel) { OnQueryUnload(cancel); }));
        connections_.push_back(window->Unload.Connect([this] { OnUnload(); }));
    }
}

// The scheduler and the controls outlive the subsystems; the connections go with us.
Shell::~Shell() = default;

// Builds one row for each value of the window's bounds, with a setter and a getter. The rows hold
// the raw window pointer, so they must not be used after the window is gone. Without a main window
// the list is empty.
std::vector<SettingRow> Shell::WindowSettingRows() {
    std::vector<SettingRow> rows;
    controls::Window* window = MainWindow();
    if (window == nullptr) {
        return rows;
    }
    struct Part {
        const char* name;
        int controls::WindowBounds::*field;
    };
    for (const Part part :
         {Part{"WindowLeft", &controls::WindowBounds::Left}, Part{"WindowTop", &controls::WindowBounds::Top},
          Part{"WindowWidth", &controls::WindowBounds::Width},
          Part{"WindowHeight", &controls::WindowBounds::Height}}) {
        // A local copy for the lambdas to capture by value, since they are called after the loop
        // has ended.
        const auto field = part.field;
        rows.push_back({part.name, "", window->FullName(),
                        [window, field](const std::string& value) {
                            // A row replaces one value, so the current bounds are read first and
                            // the other three are written back unchanged.
                            controls::WindowBounds bounds = window->NormalBounds();
                            // A size that is not a number leaves the view to place the window.
                            bounds.*field = ParseInt32(value).value_or(0);
                            window->NormalBounds(bounds);
                        },
                        [window, field] {
                            const controls::WindowBounds& bounds = window->NormalBounds();
                            // Bounds that are not yet known give an empty text, not zeros that
                            // would look like a real position.
                            return bounds.Known() ? std::to_string(bounds.*field) : std::string();
                        }});
    }
    return rows;
}

controls::Window* Shell::MainWindow() {
    return window_;
}

void Shell::SetupTray(const std::string& serverName) {
    sysTray_ =
        std::make_unique<frmSysTray>(&state_.Services().tray, platform::kTrayOwnIcon, base::kProductName);
    // The tray's events go with the tray; its handlers need no connection of their own.
    sysTray_->SysTrayDoubleClick.Connect([this](int button) { m_frmSysTray_SysTrayDoubleClick(button); })
        .Release();
    sysTray_->SysTrayMouseDown.Connect([this](int button) { m_frmSysTray_SysTrayMouseDown(button); })
        .Release();
    sysTray_->MenuClick
        .Connect([this](int index, const std::string& key) { m_frmSysTray_MenuClick(index, key); })
        .Release();
    sysTray_->AddMenuItem("&Show", "open", true);
    sysTray_->AddMenuItem("Start All", "startall");
    sysTray_->AddMenuItem("Stop All", "stopall");
    sysTray_->AddMenuItem("About", "about");
    sysTray_->AddMenuItem("Quit", "quit");
    sysTray_->ToolTip("[" + serverName + "] - " + base::kProductName);
    SetTrayIcon(kAllStoppedPicture);
}

void Shell::SetTrayIcon(int index) {
    if (sysTray_) {
        sysTray_->IconHandle(platform::TrayIconHandleOfPicture(index));
    }
    if (controls::Window* window = MainWindow()) {
        window->Icon(index);
    }
}

void Shell::ShowLamps() {
    statusLight_.Tick();
}

void Shell::StopLampTimer() {
    if (controls::Timer* alarm = state_.Scheduler().FindTimer("tmrAlarma")) {
        alarm->Enabled(false);
    }
}

void Shell::UnloadTray() {
    sysTray_.reset();
}

void Shell::ShowMainWindow(bool bringToFront) {
    controls::Window* window = MainWindow();
    if (!window) {
        return;
    }
    // The window is restored before it is shown, as OnResize hides a minimized window when a tray
    // is available.
    window->WindowState(controls::WinState::Normal);
    window->Visible(true);
    if (bringToFront) {
        window->Activate();
    }
}

void Shell::m_frmSysTray_SysTrayDoubleClick(int) {
    ShowMainWindow(false);
}

void Shell::m_frmSysTray_SysTrayMouseDown(int button) {
    if (button == 1) {
        // A single click is how most desktops' trays bring a window back.
        ShowMainWindow(true);
    } else if (button == 2 && sysTray_) {
        sysTray_->ShowMenu();
    }
}

void Shell::m_frmSysTray_MenuClick(int, const std::string& key) {
    if (key == "open") {
        ShowMainWindow(true);
    } else if (key == "startall" || key == "stopall") {
        // The same press as the window's own button, with its checks and its log lines.
        const int index = key == "startall" ? 3 : 4;
        if (auto* button = dynamic_cast<controls::Button*>(state_.Form().Find("bStart", index))) {
            button->PerformClick();
        }
    } else if (key == "quit") {
        // As the window's close: refused while servers are held.
        RequestClose();
    } else if (key == "about") {
        ShowAbout();
    }
}

void Shell::ShowAbout() {
    const LauncherVersion& v = state_.Version;
    const std::string settings = state_.Services().registry.Location();
    const std::string text = std::string(base::kProductName) + " v." + std::to_string(v.Major) + "." +
                             std::to_string(v.Minor) + "." + std::to_string(v.Revision) +
                             "\nServer root: " + state_.ServerRoot +
                             "\nSettings: " + (settings.empty() ? "(unknown)" : settings) +
                             "\nLog files: " + state_.AppFolder() + " (one a day, YYYYMMDD.log)";
    state_.Services().dialogs.MsgBox(text, platform::MsgIcon::Information, platform::MsgButtons::Ok, 0,
                                     std::string("About ") + base::kProductName);
}

void Shell::OnResize() {
    controls::Window* window = MainWindow();
    if (!window) {
        return;
    }
    if (window->WindowState() == controls::WinState::Minimized) {
        // Without a notification area a hidden window could never be brought back.
        if (state_.Services().tray.Available()) {
            window->Visible(false);
        }
    } else {
        window->Visible(true);
    }
}

void Shell::OnMemTick() {
    if (memoryLabel_ != nullptr) {
        memoryLabel_->Caption(memoryGauge_.Caption());
    }
}

}  // namespace tamix
