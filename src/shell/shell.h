#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/event.h"
#include "core/subsystem_links.h"
#include "shell/memory_gauge.h"
#include "shell/status_light.h"
#include "shell/sys_tray.h"

namespace controls {
class Label;
class Window;
}  // namespace controls

namespace tamix {

class LauncherState;
class SettingsStore;

// Tray icon, status lamps, memory gauge and the two ways of leaving.
class Shell {
  public:
    Shell(LauncherState& state, SettingsStore& settings, ServerControl& servers, NetworkSession& network);
    ~Shell();

    void SetupTray(const std::string& serverName);
    // Shows lamp picture `index` in the tray (when it exists) and as the window's icon.
    void SetTrayIcon(int index);
    // Shows the servers' states in the lamps and the tray picture now.
    void ShowLamps();
    // The lamps follow every state change at once (the launcher connects them), so their 2 s timer
    // only repaints what is shown; a front end stops it to spare the loop those wake-ups.
    void StopLampTimer();

    // The window's close: refused while a component is held; otherwise saves the settings, ends
    // Winsock and asks the program to end. True when the launcher is ending.
    bool RequestClose();
    // A close or an unload is under way (waiting for the stops, or ending).
    bool Leaving() const { return leaving_; }
    // The unload button: leaves the servers running and ends the launcher once the stops under way
    // are over. False when the operator said no.
    bool UnloadLauncher();
    // A termination signal (SIGINT, SIGTERM): stops every held server and, once they have ended,
    // closes as the window's close does, so the settings are saved; the launcher ends even when the
    // close is refused.
    void StopServersAndClose();

    // The main window's place and size, per installation: WindowLeft, WindowTop, WindowWidth,
    // WindowHeight (empty while no window has been shown).
    std::vector<SettingRow> WindowSettingRows();

    // nullptr before SetupTray and after the tray was unloaded.
    frmSysTray* m_frmSysTray() { return sysTray_.get(); }
    StatusLight& statusLight() { return statusLight_; }
    MemoryGauge& memoryGauge() { return memoryGauge_; }

  private:
    controls::Window* MainWindow();
    bool AnyComponentHeld() const;
    void ShowMainWindow(bool bringToFront);
    void UnloadTray();
    void EndLauncher();
    void OnResize();
    void OnQueryUnload(bool& cancel);
    void OnUnload();
    void OnMemTick();
    void m_frmSysTray_SysTrayDoubleClick(int button);
    void m_frmSysTray_SysTrayMouseDown(int button);
    void m_frmSysTray_MenuClick(int index, const std::string& key);
    // The version, the server root, where the settings and the daily log files are.
    void ShowAbout();

    LauncherState& state_;
    SettingsStore& settings_;
    ServerControl& servers_;
    NetworkSession& network_;
    controls::Window* window_ = nullptr;      // "Principal", bound once
    controls::Label* memoryLabel_ = nullptr;  // PMemory
    std::vector<controls::Connection> connections_;
    std::unique_ptr<frmSysTray> sysTray_;
    StatusLight statusLight_;
    MemoryGauge memoryGauge_;
    // A close or unload is waiting for the stops under way: a second one adds nothing.
    bool leaving_ = false;
};

}  // namespace tamix
