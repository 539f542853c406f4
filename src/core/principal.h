#pragma once
#include <array>
#include <memory>
#include <string>

#include "core/component.h"

namespace controls {
class Form;
class Scheduler;
}  // namespace controls
namespace platform {
struct Platform;
}

namespace tamix {

class Startup;
class SettingsStore;
class StatusLog;
class Supervision;
class Shell;
class Randomizer;
class Upgrade;

// The build's version, shown in the first log line.
struct LauncherVersion {
    int Major = 0;
    int Minor = 0;
    int Revision = 0;
};
LauncherVersion BuildVersion();

// The main window's state owner: components, launcher-wide values, the Form with every control and
// timer, and one object per subsystem. Subsystems reach each other only through it.
class Principal {
  public:
    Principal(platform::Platform& platform, controls::Scheduler& scheduler, std::string appFolder);
    ~Principal();
    Principal(const Principal&) = delete;
    Principal& operator=(const Principal&) = delete;

    // Runs the start-up sequence once. Afterwards ExitRequested() tells whether the program must end.
    void Load();
    bool ExitRequested() const { return exitRequested_; }
    int ExitCode() const { return exitCode_; }
    void RequestExit(int code) {
        exitRequested_ = true;
        exitCode_ = code;
    }

    platform::Platform& Platform() { return platform_; }
    controls::Scheduler& Scheduler() { return scheduler_; }
    controls::Form& Form() { return *form_; }

    // The launcher's folder without a trailing "/".
    const std::string& AppFolder() const { return appFolder_; }

    void AddLogEntry(const std::string& text, int kind);

    std::array<Component, kComponentCount> Components;
    std::string ServerRoot;   // AppFolder + "/"
    std::string SettingsKey;  // empty until derived at start-up
    bool FoundAtStart = false;
    bool UpgradeStopping = false;
    LauncherVersion Version = BuildVersion();

    Startup& startup() { return *startup_; }
    SettingsStore& settings() { return *settings_; }
    StatusLog& log() { return *log_; }
    Supervision& supervision() { return *supervision_; }
    Shell& shell() { return *shell_; }
    Randomizer& randomizer() { return *randomizer_; }
    Upgrade& upgrade() { return *upgrade_; }

  private:
    platform::Platform& platform_;
    controls::Scheduler& scheduler_;
    std::string appFolder_;
    bool exitRequested_ = false;
    int exitCode_ = 0;
    std::unique_ptr<controls::Form> form_;
    std::unique_ptr<StatusLog> log_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<Startup> startup_;
    std::unique_ptr<Supervision> supervision_;
    std::unique_ptr<Shell> shell_;
    std::unique_ptr<Randomizer> randomizer_;
    std::unique_ptr<Upgrade> upgrade_;
};

}  // namespace tamix
