#pragma once
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "core/subsystem_links.h"
#include "support/fake_clock.h"
#include "support/fake_dialogs.h"
#include "upgrade/upgrade.h"
#include "upgrade/upgrade_files.h"

namespace tamix::testing {

inline const char* const kServerExe[3] = {"login-server", "char-server", "map-server"};

class RecordingLog : public StatusLogSink {
  public:
    void AddLogEntry(const std::string& text, int kind) override {
        Texts.push_back(text);
        Kinds.push_back(kind);
    }
    std::vector<std::string> Texts;
    std::vector<int> Kinds;
};

// Settings in memory; every write is recorded, and writes of the names in Refused fail.
class MemorySettings : public SettingsAccess {
  public:
    std::string ReadSetting(std::string_view name, std::string_view def) override {
        auto it = Values.find(std::string(name));
        return it == Values.end() ? std::string(def) : it->second;
    }
    bool WriteSetting(std::string_view name, std::string_view data) override {
        Writes.push_back(std::string(name) + "=" + std::string(data));
        if (Refused.count(std::string(name)) != 0) {
            return false;
        }
        Values[std::string(name)] = std::string(data);
        return true;
    }
    std::string Value(const std::string& name) const {
        auto it = Values.find(name);
        return it == Values.end() ? "<missing>" : it->second;
    }
    std::map<std::string, std::string> Values;
    std::set<std::string> Refused;
    std::vector<std::string> Writes;
};

// Records every call in order ("stop 0", "start 2", "stopping 1"); a stop ends the process, a start
// gives it a new pid.
class RecordingServers : public ServerControl {
  public:
    uint32_t ProcessId(int component) const override { return Pids[component]; }
    std::string SelectedExe(int component) const override { return Exes[component]; }
    void StartComponent(int component) override {
        Calls.push_back("start " + std::to_string(component));
        Pids[component] = 5000 + static_cast<uint32_t>(component);
    }
    // The stops end at once, or when EndStops is called while HoldStops is set (servers that take
    // their time to save).
    void StopThen(std::vector<int> components, std::function<void()> then) override {
        for (int component : components) {
            Calls.push_back("stop " + std::to_string(component) + (stopping_ ? " (upgrade stopping)" : ""));
            Pids[component] = 0;
        }
        if (HoldStops) {
            held_.push_back(std::move(then));
            return;
        }
        then();
    }
    void EndStops() {
        auto held = std::move(held_);
        held_.clear();
        for (auto& then : held) {
            then();
        }
    }
    bool HoldStops = false;
    void RestartRunningComponents() override { Calls.push_back("restart running"); }
    void SetUpgradeStopping(bool stopping) override {
        stopping_ = stopping;
        Calls.push_back(std::string("stopping ") + (stopping ? "1" : "0"));
    }
    bool UpgradeStopping() const override { return stopping_; }

    std::array<uint32_t, 3> Pids{};
    std::array<std::string, 3> Exes{kServerExe[0], kServerExe[1], kServerExe[2]};
    std::vector<std::string> Calls;

  private:
    bool stopping_ = false;
    std::vector<std::function<void()>> held_;
};

// Files by path with their time text; every change is recorded ("copy A -> B", "mkdir F"). A copy
// or folder creation whose target or source is in Failing fails with "<path>: broken".
class FakeFiles : public UpgradeFiles {
  public:
    bool FileExists(const std::string& path) override { return Times.count(path) != 0; }
    bool FolderExists(const std::string& path) override { return Folders.count(path) != 0; }
    bool LastModified(const std::string& path, std::string& text, std::string& error) override {
        if (Failing.count(path) != 0) {
            error = path + ": broken";
            return false;
        }
        text = Times.at(path);
        return true;
    }
    bool CreateFolder(const std::string& path, std::string& error) override {
        Changes.push_back("mkdir " + path);
        if (Failing.count(path) != 0) {
            error = path + ": broken";
            return false;
        }
        Folders.insert(path);
        return true;
    }
    bool CopyReplacing(const std::string& from, const std::string& to, std::string& error) override {
        Changes.push_back("copy " + from + " -> " + to);
        for (const std::string& path : {from, to}) {
            if (Failing.count(path) != 0) {
                error = path + ": broken";
                return false;
            }
        }
        Times[to] = Times.count(from) ? Times[from] : "";
        return true;
    }

    std::map<std::string, std::string> Times;
    std::set<std::string> Folders;
    std::set<std::string> Failing;
    std::vector<std::string> Changes;
};

// The file dialog's arguments, which the shared fake does not keep.
class RecordingDialogs : public FakeDialogs {
  public:
    std::string OpenFile(const std::string& title, const std::string& filter,
                         const std::string& initialFolder) override {
        Filters.push_back(filter);
        Initial.push_back(initialFolder);
        return FakeDialogs::OpenFile(title, filter, initialFolder);
    }
    std::vector<std::string> Filters;
    std::vector<std::string> Initial;
};

// A form with the main tab strip, and the upgrade built on it over the fakes above. files == nullptr
// uses the real file system.
class UpgradeHarness {
  public:
    explicit UpgradeHarness(std::string appFolder, UpgradeFiles* files) {
        auto& tabs = form.Add<controls::TabStrip>("SSTab1");
        for (const char* caption : {"Status", "Configuration", "Upgrade Server", "Randomizer"}) {
            tabs.AddTab(caption);
        }
        tabs.Tab(1);
        clock.SetNow(2010, 3, 3, 14, 7, 30);
        upgrade = std::make_unique<Upgrade>(
            UpgradeLinks{form, log, settings, servers, clock, dialogs, std::move(appFolder), files});
    }

    template <class T>
    T& Get(std::string_view name, int index = -1) {
        return form.Get<T>(name, index);
    }
    controls::TextBox& nPath(int i) { return Get<controls::TextBox>("nPath", i); }
    controls::Label& oPath(int i) { return Get<controls::Label>("oPath", i); }
    controls::OptionButton& optMode(int k) { return Get<controls::OptionButton>("optMode", k); }
    controls::CheckBox& chk_Opts(int k) { return Get<controls::CheckBox>("chk_Opts", k); }
    controls::Button& UpdateNow() { return Get<controls::Button>("UpdateNow"); }
    controls::TabStrip& SSTab1() { return Get<controls::TabStrip>("SSTab1"); }

    controls::Form form;
    RecordingLog log;
    MemorySettings settings;
    RecordingServers servers;
    FakeClock clock;
    RecordingDialogs dialogs;
    std::unique_ptr<Upgrade> upgrade;
};

}  // namespace tamix::testing
