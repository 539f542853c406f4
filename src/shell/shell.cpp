#include "shell/shell.h"

#include "base/product.h"
#include "controls/button.h"
#include "controls/form.h"
#include "controls/label.h"
#include "controls/scheduler.h"
#include "controls/window.h"
#include "core/principal.h"
#include "platform/platform.h"
#include "platform/tray.h"

namespace tamix {

namespace {

constexpr int kConfigurationTab = 1;

}  // namespace

Shell::Shell(Principal& principal)
    : principal_(principal), statusLight_(principal, *this), memoryGauge_(principal.Platform().memory) {
    controls::Form& form = principal_.Form();
    if (!form.Find("Command1")) {
        auto& unload = form.Add<controls::Button>("Command1");
        unload.ToolTip("Unload Launcher without stop the server. (Upgrade Launcher)");
        unload.Place({kConfigurationTab, "Main Control", 2, 2, 1, ""});
    }
    if (auto* unload = dynamic_cast<controls::Button*>(form.Find("Command1"))) {
        const int id = unload->Click.Connect([this] { UnloadLauncher(); });
        disconnects_.push_back([unload, id] { unload->Click.Disconnect(id); });
    }
    if (controls::Timer* alarm = principal_.Scheduler().FindTimer("tmrAlarma")) {
        const int id = alarm->Tick.Connect([this] { statusLight_.Tick(); });
        disconnects_.push_back([alarm, id] { alarm->Tick.Disconnect(id); });
    }
    if (controls::Timer* mem = principal_.Scheduler().FindTimer("Mem")) {
        const int id = mem->Tick.Connect([this] { OnMemTick(); });
        disconnects_.push_back([mem, id] { mem->Tick.Disconnect(id); });
    }
    if (controls::Window* window = MainWindow()) {
        const int resize = window->Resize.Connect([this] { OnResize(); });
        const int query = window->QueryUnload.Connect([this](bool& cancel) { OnQueryUnload(cancel); });
        const int unload = window->Unload.Connect([this] { OnUnload(); });
        disconnects_.push_back([window, resize, query, unload] {
            window->Resize.Disconnect(resize);
            window->QueryUnload.Disconnect(query);
            window->Unload.Disconnect(unload);
        });
    }
}

Shell::~Shell() {
    // The scheduler and the controls outlive the subsystems; nothing may call back in here.
    for (auto& disconnect : disconnects_) {
        disconnect();
    }
}

controls::Window* Shell::MainWindow() {
    return dynamic_cast<controls::Window*>(principal_.Form().Find("Principal"));
}

void Shell::SetupTray(const std::string& serverName) {
    sysTray_ =
        std::make_unique<frmSysTray>(principal_.Platform().tray, platform::kTrayOwnIcon, base::kProductName);
    sysTray_->SysTrayDoubleClick.Connect([this](int button) { m_frmSysTray_SysTrayDoubleClick(button); });
    sysTray_->SysTrayMouseDown.Connect([this](int button) { m_frmSysTray_SysTrayMouseDown(button); });
    sysTray_->MenuClick.Connect(
        [this](int index, const std::string& key) { m_frmSysTray_MenuClick(index, key); });
    sysTray_->AddMenuItem("&Show", "open", true);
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

void Shell::UnloadTray() {
    sysTray_.reset();
}

void Shell::ShowMainWindow(bool bringToFront) {
    controls::Window* window = MainWindow();
    if (!window) {
        return;
    }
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
    if (button == 2 && sysTray_) {
        sysTray_->ShowMenu();
    }
}

void Shell::m_frmSysTray_MenuClick(int, const std::string& key) {
    if (key == "open") {
        ShowMainWindow(true);
    }
}

void Shell::OnResize() {
    controls::Window* window = MainWindow();
    if (!window) {
        return;
    }
    if (window->WindowState() == controls::WinState::Minimized) {
        // Without a notification area a hidden window could never be brought back.
        platform::Tray* tray = principal_.Platform().tray;
        if (tray && tray->Available()) {
            window->Visible(false);
        }
    } else {
        window->Visible(true);
    }
}

void Shell::OnMemTick() {
    if (auto* label = dynamic_cast<controls::Label*>(principal_.Form().Find("PMemory"))) {
        label->Caption(memoryGauge_.Caption());
    }
}

}  // namespace tamix
