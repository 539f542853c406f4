#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/form.h"
#include "controls/scheduler.h"
#include "launcher/principal.h"
#include "platform/platform.h"
#include "platform/system_names.h"
#include "support/fake_autostart.h"
#include "support/fake_clock.h"
#include "support/fake_dialogs.h"
#include "support/fake_event_log.h"
#include "support/fake_memory.h"
#include "support/fake_network.h"
#include "support/fake_processes.h"
#include "support/fake_registry.h"
#include "support/recording_log.h"
#include "support/temp_folder.h"

namespace tamix::testing {

// A Principal over fakes in a fresh temporary server root, with virtual time. The root holds
// conf/login_athena.conf, conf/char_athena.conf and conf/map_athena.conf (ports 6900, 6121, 5121) and
// a small conf/battle_athena.conf (support/battle_conf.h) until a test replaces them. The registry,
// autostart, clock, dialogs and event log are fakes; processes, console windows and network are the
// supervision's fakes (an empty process table, a network where nothing listens), memory fixed figures, the
// tray absent. A test may point any of `platform`'s services elsewhere before Make(). The fake clock's local
// time moves with the scheduler (start 2024-03-15 12:00:00).
class LauncherFixture {
    // First, as the fake clock reads it from its construction on.
    std::unique_ptr<controls::ManualScheduler> scheduler_ = std::make_unique<controls::ManualScheduler>();

  public:
    LauncherFixture();
    ~LauncherFixture();
    LauncherFixture(const LauncherFixture&) = delete;
    LauncherFixture& operator=(const LauncherFixture&) = delete;

    // The root folder, without a trailing separator (the AppFolder), in the system's form.
    const std::string& Root() const { return root_; }
    // Root() and the system's separator.
    std::string ServerRoot() const { return root_ + platform::kPathSeparator; }
    // A file below the root (relative written with "/"), as the launcher names it.
    std::string InRoot(const std::string& relative) const { return platform::JoinPath(root_, relative); }

    // Writes a file below the root (folders made on the way); executable sets the execute bits.
    void WriteFile(const std::string& relative, const std::string& content, bool executable = false);
    void RemoveFile(const std::string& relative);
    // An empty executable file in the root, as a server program is listed.
    void AddExecutable(const std::string& name) { WriteFile(name, "", true); }
    // The file's content, "" when missing.
    std::string ReadFile(const std::string& relative) const;

    // This root's installation key and its values in the fake registry.
    std::string InstallationKey() const;
    void SetSetting(const std::string& name, const std::string& value);
    std::optional<std::string> Setting(const std::string& name) const;

    // Builds the Principal once (controls, timers, subsystems); Load() also runs the start-up.
    Principal& Make();
    Principal& Load();
    Principal& principal() { return Make(); }
    bool Made() const { return principal_ != nullptr; }
    // Destroys the Principal and its timers (the root and the fakes stay); the next Make() starts
    // afresh with virtual time going on from where it was, as a launcher started again.
    void Destroy();

    template <class T>
    T& Get(std::string_view name, int index = -1) {
        return Make().Form().Get<T>(name, index);
    }
    // Virtual time: the scheduler of the present Principal.
    controls::ManualScheduler& scheduler() { return *scheduler_; }
    // Moves virtual time on, firing due timers.
    void Advance(int64_t ms) { scheduler_->Advance(ms); }

    // Every log entry so far: the line as the log file gets it ("2024-03-15 12:00:00: text").
    const std::vector<std::string>& LogLines() const { return logLines_; }
    // The message texts only, and their kinds.
    const std::vector<std::string>& LogTexts() const { return log_.Texts; }
    const std::vector<int>& LogKinds() const { return log_.Kinds; }
    bool Logged(const std::string& text) const;

    FakeClock clock;
    FakeRegistry registry;
    FakeAutostart autostart;
    FakeDialogs dialogs;
    FakeEventLog eventLog;
    FakeProcesses processes;
    FakeConsoleWindows consoles{processes};
    FakeNetwork network;
    FakeMemory memory;
    platform::Platform platform;
    LauncherVersion version{1, 2, 3};

  private:
    TempFolder temp_{"tamix-root"};
    std::string root_;
    std::unique_ptr<Principal> principal_;
    std::vector<std::string> logLines_;
    RecordingLog log_;
};

}  // namespace tamix::testing
