#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/component.h"

// The narrow interfaces through which the launcher's subsystems reach each other. The object that
// wires the launcher together implements them; no subsystem sees another one whole.

namespace tamix {

// Every Part reports through the status log.
class StatusLogSink {
  public:
    virtual ~StatusLogSink() = default;
    virtual void AddLogEntry(const std::string& text, int kind) = 0;
};

// Text values under this installation's settings key.
class SettingsAccess {
  public:
    virtual ~SettingsAccess() = default;
    virtual std::string ReadSetting(std::string_view name, std::string_view def) = 0;
    virtual bool WriteSetting(std::string_view name, std::string_view data) = 0;
};

// One row of the settings table. Each subsystem registers the rows of the values it owns; the settings
// store walks the table, in the order of the rows, when the launcher loads and when it saves.
struct SettingRow {
    std::string name;          // value name under the installation's key
    std::string defaultValue;  // what load gets when the value is missing
    std::string control;       // "TTO(2)", for readers and the front ends; may be empty
    std::function<void(const std::string& value)> load;  // empty: the value is only saved
    std::function<std::string()> save;                   // empty: the value is only loaded
};

// Run by every start of the map server, before its process is looked for or launched.
class MapStartHook {
  public:
    virtual ~MapStartHook() = default;
    virtual void RandomizeOnMapStart() = 0;
};

// The crash watchdog's way to the upgrade.
class UpgradeTrigger {
  public:
    virtual ~UpgradeTrigger() = default;
    // The selected trigger: 0 "Manual", 1 "Map crash", 2 "Any crash".
    virtual int UpdateMode() const = 0;
    // trigger 0 by hand, 1/2/3 after a Login/Char/Map crash; 0 = done, 1..8 = not done.
    virtual int RunUpgrade(int trigger) = 0;
};

// What the randomizer, the upgrade and the shell may do to the servers.
class ServerControl {
  public:
    virtual ~ServerControl() = default;
    // 0 = not held.
    virtual uint32_t ProcessId(int component) const = 0;
    // Its console window, 0 when none is known.
    virtual uint32_t ConsoleWindow(int component) const {
        (void)component;
        return 0;
    }
    // Running, Alarm or Stopped, for the lamps.
    virtual ComponentStatus Status(int component) const {
        (void)component;
        return ComponentStatus::Stopped;
    }
    // The executable name selected in Exes(i), empty when none.
    virtual std::string SelectedExe(int component) const = 0;
    virtual void StartComponent(int component) = 0;
    // Stops the components and calls `then` once each has ended (or its stop gave up); the loop
    // goes on serving meanwhile. `then` may run at once.
    virtual void StopThen(std::vector<int> components, std::function<void()> then) = 0;
    // Logs "Restarting Server" and stops and starts again every component that has a console window.
    virtual void RestartRunningComponents() = 0;
    // Calls `then` once the stops under way are over (bounded by the stop's grace and give-up), so a
    // launcher that ends never leaves a server that ignored SIGTERM without its hard kill.
    virtual void AfterStops(std::function<void()> then) { then(); }
    // True only while the upgrade stops the running components.
    virtual void SetUpgradeStopping(bool stopping) = 0;
    virtual bool UpgradeStopping() const = 0;
};

}  // namespace tamix

namespace tamix {

// The end of the network session, for the launcher's ways of leaving.
class NetworkSession {
  public:
    virtual ~NetworkSession() = default;
    virtual void StopWinsock() = 0;
};

}  // namespace tamix
