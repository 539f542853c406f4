#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/event.h"
#include "core/launcher_state.h"
#include "core/subsystem_links.h"
#include "randomizer/random_source.h"

namespace tamix {

class Startup;
class SettingsStore;
class StatusLog;
class Supervision;
class Shell;
class Randomizer;
class Upgrade;
class Notifier;
class NotifyFrame;

// The main window's owner: builds every subsystem over the shared LauncherState, hands each the
// narrow interfaces it needs, and registers their settings rows. It sits above the subsystems; none
// of them includes it.
class Principal : public LauncherState, public ServerControl {
  public:
    Principal(platform::Platform& platform, controls::Scheduler& scheduler, std::string appFolder);
    ~Principal() override;
    Principal(const Principal&) = delete;
    Principal& operator=(const Principal&) = delete;

    // A handler that threw, caught by an event loop: an Error line naming it, and the loop goes on.
    void HandlerFailed(const std::string& handler, const std::string& what);

    // Runs the start-up sequence once. Afterwards ExitRequested() tells whether the program must end.
    void Load();

    // A console line for the randomizer or the upgrade (randomize, rules, rule, unrule, calendar,
    // upgrade): false when neither knows it; answer is the one line to print.
    // A result known only later (an upgrade waiting for its servers to stop) goes to `later`.
    // refused (when given): the command refused its input and did nothing.
    bool ConsoleCommand(const std::string& line, std::string& answer,
                        std::function<void(const std::string&)> later = nullptr, bool* refused = nullptr);

    Startup& startup() { return *startup_; }
    SettingsStore& settings() { return *settings_; }
    StatusLog& log() { return *log_; }
    Supervision& supervision() { return *supervision_; }
    Shell& shell() { return *shell_; }
    Randomizer& randomizer() { return *randomizer_; }
    Upgrade& upgrade() { return *upgrade_; }
    Notifier& notifier() { return *notifier_; }

    // ServerControl, for the randomizer and the upgrade.
    uint32_t ProcessId(int component) const override;
    uint32_t ConsoleWindow(int component) const override;
    ComponentStatus Status(int component) const override;
    std::string SelectedExe(int component) const override;
    void StartComponent(int component) override;
    void StopThen(std::vector<int> components, std::function<void()> then) override;
    void RestartRunningComponents() override;
    void AfterStops(std::function<void()> then) override;
    void SetUpgradeStopping(bool stopping) override { LauncherState::SetUpgradeStopping(stopping); }
    bool UpgradeStopping() const override { return LauncherState::UpgradeStopping(); }

  private:
    void WireNotifier();

    StandardRandomSource random_;
    std::unique_ptr<StatusLog> log_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<Randomizer> randomizer_;
    std::unique_ptr<Upgrade> upgrade_;
    std::unique_ptr<Supervision> supervision_;
    std::unique_ptr<Shell> shell_;
    std::vector<controls::Connection> lampConnections_;
    std::unique_ptr<Notifier> notifier_;
    std::unique_ptr<NotifyFrame> notifyFrame_;
    std::vector<controls::Connection> notifyConnections_;
    std::unique_ptr<Startup> startup_;
};

}  // namespace tamix
