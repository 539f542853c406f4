// Randomizer figures: one run over a 5,000-line battle configuration with 200 rules (read, draw, log,
// atomic rewrite with fsync), and the start-up load of the same file with its rules.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "controls/controls.h"
#include "core/subsystem_links.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "randomizer/random_source.h"
#include "randomizer/randomizer.h"

namespace {

namespace fs = std::filesystem;

// Entries are counted and their text is dropped, so the figures hold no cost of a log box; the
// count feeds log_lines_per_run.
struct CountingLog : tamix::StatusLogSink {
    void AddLogEntry(const std::string&, int) override { ++lines; }
    long lines = 0;
};
// Each read gives back the caller's default and each write reports success without storing, so one
// run's settings can't change the next.
struct NoSettings : tamix::SettingsAccess {
    std::string ReadSetting(std::string_view, std::string_view def) override { return std::string(def); }
    bool WriteSetting(std::string_view, std::string_view) override { return true; }
};
struct NoServers : tamix::ServerControl {
    uint32_t ProcessId(int) const override { return 0; }
    std::string SelectedExe(int) const override { return ""; }
    void StartComponent(int) override {}
    // The continuation runs before this returns, so work that waits for servers to stop goes on in
    // the same call, with no scheduler turn.
    void StopThen(std::vector<int>, std::function<void()> then) override { then(); }
    void RestartRunningComponents() override {}
    void SetUpgradeStopping(bool) override {}
    bool UpgradeStopping() const override { return false; }
};
// The date and time never move, while each TickMs call returns one more than the last, so two
// readings always differ by at least 1.
struct FixedClock : platform::Clock {
    platform::LocalTime Now() override { return {2024, 3, 15, 12, 0, 0, 5}; }
    int64_t TickMs() override { return ++ticks; }
    int64_t ticks = 0;
};
// Answers at once, so a message box can't hold up a timed run.
struct NoDialogs : platform::Dialogs {
    platform::MsgAnswer MsgBox(const std::string&, platform::MsgIcon, platform::MsgButtons, int,
                               const std::string&) override {
        return platform::MsgAnswer::Ok;
    }
    std::string OpenFile(const std::string&, const std::string&, const std::string&) override { return ""; }
};

class BenchRoot {
  public:
    BenchRoot() {
        // mkdtemp writes the final name over the X's in place, so the string must be writable.
        std::string pattern = (fs::temp_directory_path() / "tamix-rnd-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        root_ = pattern;
        fs::create_directories(root_ + "/conf");
        // 5,000 lines: comments, blank lines and 4,000 settings, 200 of them ruled.
        std::string battle, rules = "<Randomize>\r\n";
        for (int i = 0; i < 4000; ++i) {
            if (i % 4 == 0) {
                battle += "// Setting group " + std::to_string(i / 4) + ": what these values do\n";
            }
            // The values stay within 0 to 999: setting_150 gets 1050 % 1000 = 50.
            battle += "setting_" + std::to_string(i) + ": " + std::to_string(i * 7 % 1000) + "\n";
            if (i % 20 == 0 && i % 4 != 0) {
                battle += "\n";
            }
            // Picks i = 1, 21, ... 3981, which makes 4000 / 20 = 200 rules, with Max running from
            // 101 to 4081.
            if (i % 20 == 1) {
                rules += "\t<setting_" + std::to_string(i) + " Min=\"1\" Max=\"" + std::to_string(100 + i) +
                         "\"/>\r\n";
            }
        }
        while (std::count(battle.begin(), battle.end(), '\n') < 5000) {
            battle += "// padding\n";
        }
        rules += "</Randomize>\r\n";
        // Each temporary stream closes at the end of its statement, so both files are complete
        // before a benchmark loads them.
        std::ofstream(root_ + "/conf/battle_athena.conf", std::ios::binary) << battle;
        std::ofstream(root_ + "/randomize.xml", std::ios::binary) << rules;
    }
    ~BenchRoot() {
        // The error_code overload reports a failed removal instead of throwing, since an exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const std::string& Root() const { return root_; }

  private:
    std::string root_;
};

struct Bench {
    explicit Bench(const BenchRoot& root)
        : randomizer(tamix::RandomizerLinks{form, scheduler, clock, dialogs, log, settings, servers, random,
                                            root.Root()}) {}
    controls::Form form;
    controls::ManualScheduler scheduler;
    FixedClock clock;
    NoDialogs dialogs;
    CountingLog log;
    NoSettings settings;
    NoServers servers;
    tamix::StandardRandomSource random;
    // Stays the last member: members are built in declaration order, so the objects passed in the
    // links exist before it and are destroyed after it.
    tamix::Randomizer randomizer;
};

void BM_RunRandomizer5000Lines200Rules(benchmark::State& state) {
    BenchRoot root;
    Bench bench(root);
    bench.randomizer.LoadRandomizerData();
    // Without the 200 rules the loop would time a nearly idle run and still report a figure.
    if (bench.randomizer.RandomizerDoc().Childs().Child("Randomize")->Fields().Count() != 200) {
        state.SkipWithError("the rules were not loaded");
        return;
    }
    for (auto _ : state) {
        bench.randomizer.RunRandomizer();
    }
    // The total is divided by the iterations; lines logged by the load above count towards it too.
    state.counters["log_lines_per_run"] =
        benchmark::Counter(static_cast<double>(bench.log.lines), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RunRandomizer5000Lines200Rules)->Unit(benchmark::kMillisecond);

void BM_LoadRandomizerData5000Lines200Rules(benchmark::State& state) {
    BenchRoot root;
    for (auto _ : state) {
        // A new Bench for each pass gives each load an empty form, so its construction and
        // destruction are timed as well; the files are written once, outside the loop.
        Bench bench(root);
        bench.randomizer.LoadRandomizerData();
        benchmark::DoNotOptimize(bench.form.All().size());
    }
}
BENCHMARK(BM_LoadRandomizerData5000Lines200Rules)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
