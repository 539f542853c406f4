// Launcher core figures: start-up in a real root over the Linux services, the log box at its limit,
// and the settings key.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "controls/form.h"
#include "controls/rich_text_box.h"
#include "controls/scheduler.h"
#include "core/settings_store.h"
#include "core/status_log.h"
#include "launcher/principal.h"
#include "platform/dialogs.h"
#include "platform/event_log.h"
#include "platform/linux/linux_services.h"
#include "platform/linux/linux_supervision_platform.h"
#include "platform/linux/registry_hive.h"
#include "platform/platform.h"
#include "platform/processes.h"

namespace {

namespace fs = std::filesystem;

// A server root with the configuration files of a real installation.
class BenchRoot {
  public:
    BenchRoot() {
        std::string pattern = (fs::temp_directory_path() / "tamix-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        base_ = pattern;
        root_ = base_ + "/root";
        fs::create_directories(root_ + "/conf");
        std::string charConf, mapConf;
        // Real files are a few hundred lines of comments and keys.
        for (int i = 0; i < 150; ++i) {
            charConf += "// comment line " + std::to_string(i) + " of the char server configuration\r\n";
            mapConf += "// comment line " + std::to_string(i) + " of the map server configuration\r\n";
            charConf += "option_" + std::to_string(i) + ": " + std::to_string(i * 3) + "\r\n";
            mapConf += "setting_" + std::to_string(i) + ": yes\r\n";
        }
        charConf +=
            "login_ip: 127.0.0.1\r\nlogin_port: 6900\r\nchar_ip: 127.0.0.1\r\nchar_port: 6121\r\n"
            "server_name: Bench\r\n";
        mapConf += "map_ip: 127.0.0.1\r\nmap_port: 5121\r\n";
        Write("conf/login_athena.conf", "login_port: 6900\r\n");
        Write("conf/char_athena.conf", charConf);
        Write("conf/map_athena.conf", mapConf);
        for (const char* exe : {"login-server", "char-server", "map-server", "tamix-launcher"}) {
            Write(exe, "");
            fs::permissions(root_ + "/" + exe, fs::perms::owner_all);
        }
        hive_ = base_ + "/registry.reg";
        platform::RegistryHive hive(hive_);
        const std::string key =
            std::string(tamix::kServersKey) + tamix::SettingsStore::DeriveSettingsKey(root_ + "/");
        for (const char* name : {"LoginTimeout", "CharTimeout", "MapTimeout"}) {
            hive.WriteString(key, name, "30");
        }
        hive.WriteString(key, "LoginChkInterval", "5000");
        hive.WriteString(key, "WriteLog", "0");
    }
    ~BenchRoot() { fs::remove_all(base_); }
    const std::string& Root() const { return root_; }
    const std::string& Hive() const { return hive_; }

  private:
    void Write(const std::string& relative, const std::string& text) {
        std::ofstream(root_ + "/" + relative, std::ios::binary) << text;
    }
    std::string base_, root_, hive_;
};

class NoDialogs : public platform::Dialogs {
  public:
    platform::MsgAnswer MsgBox(const std::string&, platform::MsgIcon, platform::MsgButtons, int,
                               const std::string&) override {
        return platform::MsgAnswer::Ok;
    }
    std::string OpenFile(const std::string&, const std::string&, const std::string&) override { return ""; }
};

class NullEventLog : public platform::EventLog {
  public:
    void Write(const std::string&) override {}
};

// The Linux services, as the program builds them, over the bench root's own hive and without
// dialogs or the system's event log.
struct LinuxServices {
    explicit LinuxServices(const std::string& hive) : registry(hive) {
        services = program.Services();
        services.registry = &registry;
        services.dialogs = &dialogs;
        services.eventLog = &events;
    }
    platform::LinuxServices program;
    platform::RegistryHive registry;
    NoDialogs dialogs;
    NullEventLog events;
    platform::Platform services;
};

// Construction of the window and the whole start-up sequence, to "Launcher Ready!" and beyond.
void BM_StartupInRealRoot(benchmark::State& state) {
    BenchRoot root;
    LinuxServices os(root.Hive());
    for (auto _ : state) {
        controls::ManualScheduler scheduler;
        tamix::Principal principal(os.services, scheduler, root.Root());
        principal.Load();
        if (principal.ExitRequested()) {
            state.SkipWithError("start-up refused the bench root");
            break;
        }
    }
}
BENCHMARK(BM_StartupInRealRoot)->Unit(benchmark::kMillisecond);

// The same without the machine's process table (an empty one), to tell the three /proc scans of
// the "found in memory" check apart from the rest of the start-up.
class EmptyProcessTable : public platform::Processes {
  public:
    std::vector<platform::ProcessEntry> Snapshot() override { return {}; }
    bool Terminate(uint32_t) override { return false; }
    platform::PriorityResult SetPriority(uint32_t, platform::PriorityLevel) override { return {}; }
    platform::SpawnResult Spawn(const std::string&, const std::string&) override { return {0, "bench"}; }
    void Reap() override {}
};

void BM_StartupWithoutProcessScan(benchmark::State& state) {
    BenchRoot root;
    LinuxServices os(root.Hive());
    EmptyProcessTable table;
    os.services.processes = &table;
    for (auto _ : state) {
        controls::ManualScheduler scheduler;
        tamix::Principal principal(os.services, scheduler, root.Root());
        principal.Load();
    }
}
BENCHMARK(BM_StartupWithoutProcessScan)->Unit(benchmark::kMillisecond);

void BM_ProcessSnapshot(benchmark::State& state) {
    auto processes = platform::MakeLinuxProcesses();
    for (auto _ : state) {
        benchmark::DoNotOptimize(processes->Snapshot());
    }
}
BENCHMARK(BM_ProcessSnapshot)->Unit(benchmark::kMillisecond);

// AddLogEntry with the box at its limit: each entry trims; the cost per entry must not grow with
// the number of entries written.
void BM_AddLogEntryFullBox(benchmark::State& state) {
    BenchRoot root;
    LinuxServices os(root.Hive());
    controls::ManualScheduler scheduler;
    tamix::Principal principal(os.services, scheduler, root.Root());
    auto& box = principal.Form().Get<controls::RichTextBox>("RTLog");
    const std::string text = "Map Server running with High priority, a line of ordinary length";
    while (box.RtfLength() <= tamix::kLogBoxLimit) {
        principal.AddLogEntry(text, tamix::Warning);
    }
    const int64_t entries = state.range(0);
    for (auto _ : state) {
        for (int64_t i = 0; i < entries; ++i) {
            principal.AddLogEntry(text, static_cast<int>(i % 4));
        }
    }
    state.SetItemsProcessed(state.iterations() * entries);
    state.counters["s_per_entry"] =
        benchmark::Counter(static_cast<double>(state.iterations() * entries),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AddLogEntryFullBox)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SettingsKey(benchmark::State& state) {
    const std::string root = "/srv/games/eathena/trunk/server-root/";
    for (auto _ : state) {
        benchmark::DoNotOptimize(tamix::SettingsStore::DeriveSettingsKey(root));
    }
}
BENCHMARK(BM_SettingsKey);

}  // namespace

BENCHMARK_MAIN();
