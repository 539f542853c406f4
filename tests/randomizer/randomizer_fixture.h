#pragma once
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/path_text.h"
#include "controls/controls.h"
#include "core/subsystem_links.h"
#include "platform/system_names.h"
#include "randomizer/random_source.h"
#include "randomizer/randomizer.h"
#include "support/fake_clock.h"
#include "support/fake_dialogs.h"
#include "support/memory_settings.h"
#include "support/recording_log.h"
#include "support/recording_servers.h"
#include "support/temp_folder.h"

namespace tamix::testing {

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

    std::string Root() const { return base::TextOf(root.Path()); }
    // A file below the root (relative written with "/"), as the launcher names it.
    std::string InRoot(const std::string& relative) const { return platform::JoinPath(Root(), relative); }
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
    MemorySettings settings;
    RecordingServers servers;
    ScriptedRandom random;
    std::unique_ptr<Randomizer> randomizer;
};

}  // namespace tamix::testing
