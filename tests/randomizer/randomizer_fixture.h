#pragma once
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/controls.h"
#include "core/subsystem_links.h"
#include "support/temp_folder.h"
#include "randomizer/random_source.h"
#include "randomizer/randomizer.h"
#include "support/fake_clock.h"
#include "support/fake_dialogs.h"

namespace tamix::testing {

struct RecordingLog : StatusLogSink {
    void AddLogEntry(const std::string& text, int kind) override { lines.emplace_back(text, kind); }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& line : lines)
            texts.push_back(line.first);
        return texts;
    }
    std::vector<std::pair<std::string, int>> lines;
};

struct MapSettings : SettingsAccess {
    std::string ReadSetting(std::string_view name, std::string_view def) override {
        auto it = values.find(std::string(name));
        return it == values.end() ? std::string(def) : it->second;
    }
    bool WriteSetting(std::string_view name, std::string_view data) override {
        values[std::string(name)] = std::string(data);
        writes.emplace_back(name, data);
        return true;
    }
    std::map<std::string, std::string> values;
    std::vector<std::pair<std::string, std::string>> writes;
};

struct FakeServers : ServerControl {
    uint32_t ProcessId(int) const override { return 0; }
    std::string SelectedExe(int) const override { return ""; }
    void StartComponent(int component) override { calls.push_back("start " + std::to_string(component)); }
    void StopThen(std::vector<int> components, std::function<void()> then) override {
        for (int component : components) {
            calls.push_back("stop " + std::to_string(component));
        }
        then();
    }
    void RestartRunningComponents() override {
        calls.push_back("restart");
        if (onRestart)
            onRestart();
    }
    void SetUpgradeStopping(bool) override {}
    bool UpgradeStopping() const override { return false; }
    std::vector<std::string> calls;
    std::function<void()> onRestart;
};

// Draws from a script, then `fallback`.
struct ScriptedRandom : RandomSource {
    void Seed(uint64_t seed) override { seeds.push_back(seed); }
    double Next() override {
        if (draws.empty())
            return fallback;
        const double r = draws.front();
        draws.pop_front();
        return r;
    }
    std::deque<double> draws;
    double fallback = 0.0;
    std::vector<uint64_t> seeds;
};

// A Randomizer over fakes in a temporary server root, with virtual time starting 2024-03-15 12:00:00
// (a Friday) that moves with the manual scheduler.
class RandomizerFixture {
  public:
    RandomizerFixture() {
        auto& tabs = form.Add<controls::TabStrip>("SSTab1");
        for (const char* caption : {"Status", "Configuration", "Upgrade Server", "Randomizer"}) {
            tabs.AddTab(caption);
        }
        tabs.Tab(1);
    }

    Randomizer& Make(RandomSource* source = nullptr) {
        randomizer = std::make_unique<Randomizer>(RandomizerLinks{
            form, scheduler, clock, dialogs, log, settings, servers, source ? *source : random, Root()});
        return *randomizer;
    }
    // Builds it, loads its settings rows, loads the data and selects the first calendar items, as
    // start-up does.
    Randomizer& Start(RandomSource* source = nullptr) {
        Make(source);
        LoadRows();
        randomizer->LoadRandomizerData();
        randomizer->SelectFirstCalendarItems();
        return *randomizer;
    }
    void LoadRows() {
        for (const SettingRow& row : randomizer->SettingsRows()) {
            if (row.load)
                row.load(settings.ReadSetting(row.name, row.defaultValue));
        }
    }

    std::string Root() const { return root.Path().string(); }
    void WriteFile(const std::string& relative, const std::string& content) {
        std::filesystem::create_directories((root.Path() / relative).parent_path());
        TempFolder::Write(root.File(relative), content);
    }
    std::string ReadFile(const std::string& relative) const { return TempFolder::Read(root.File(relative)); }
    bool Exists(const std::string& relative) const { return std::filesystem::exists(root.File(relative)); }

    template <class T>
    T& Get(std::string_view name, int index = -1) {
        return form.Get<T>(name, index);
    }
    int Tab() { return Get<controls::TabStrip>("SSTab1").Tab(); }

    TempFolder root;
    controls::ManualScheduler scheduler;
    FakeClock clock{[this] { return scheduler.NowMs(); }};
    controls::Form form;
    FakeDialogs dialogs;
    RecordingLog log;
    MapSettings settings;
    FakeServers servers;
    ScriptedRandom random;
    std::unique_ptr<Randomizer> randomizer;
};

}  // namespace tamix::testing
