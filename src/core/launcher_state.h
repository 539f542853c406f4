#pragma once
#include <array>
#include <memory>
#include <string>

#include "core/component.h"
#include "core/subsystem_links.h"
#include "platform/services.h"

namespace controls {
class Form;
class Scheduler;
}  // namespace controls

namespace tamix {

// The build's version, shown in the first log line.
struct LauncherVersion {
    int Major = 0;
    int Minor = 0;
    int Revision = 0;
};
LauncherVersion BuildVersion();

// What the subsystems share: the platform, the scheduler, the Form with every control, the three
// servers' records and the launcher-wide values. The object that wires the launcher together owns it;
// a subsystem gets it and the narrow interfaces it needs, never another subsystem.
class LauncherState {
  public:
    LauncherState(platform::Platform& platform, controls::Scheduler& scheduler, std::string appFolder);
    ~LauncherState();
    LauncherState(const LauncherState&) = delete;
    LauncherState& operator=(const LauncherState&) = delete;

    bool ExitRequested() const { return exitRequested_; }
    int ExitCode() const { return exitCode_; }
    void RequestExit(int code) {
        exitRequested_ = true;
        exitCode_ = code;
    }

    // As the caller assembled it (pointers, some maybe empty); for the front ends.
    platform::Platform& Platform() { return platform_; }
    // The same services for the subsystems: every one there, a null object where none was given.
    platform::Services& Services() { return services_; }
    controls::Scheduler& Scheduler() { return scheduler_; }
    controls::Form& Form() { return *form_; }

    // The launcher's folder without a trailing separator, written with the system's separators.
    const std::string& AppFolder() const { return appFolder_; }

    // Through the status log once it is built; nothing is logged before.
    void AddLogEntry(const std::string& text, int kind) {
        if (log_ != nullptr) {
            log_->AddLogEntry(text, kind);
        }
    }
    void SetLogSink(StatusLogSink* log) { log_ = log; }

    // True only while the upgrade stops the running components: their crashes trigger no upgrade.
    bool UpgradeStopping() const { return upgradeStopping_; }
    void SetUpgradeStopping(bool stopping) { upgradeStopping_ = stopping; }

    std::string ServerRoot;   // AppFolder and the separator
    std::string SettingsKey;  // empty until derived at start-up
    bool FoundAtStart = false;
    LauncherVersion Version = BuildVersion();

  private:
    platform::Platform& platform_;
    platform::NullServices nulls_;
    platform::Services services_;
    controls::Scheduler& scheduler_;
    std::string appFolder_;
    bool exitRequested_ = false;
    int exitCode_ = 0;
    bool upgradeStopping_ = false;
    std::unique_ptr<controls::Form> form_;
    StatusLogSink* log_ = nullptr;
};

}  // namespace tamix
