// Settings hive figures: the parse of a hive shared by many installations, and start-up's reads of
// one installation's values from it (about thirty, some outside a batch).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/registry_hive.h"

namespace {

namespace fs = std::filesystem;

// A hive of `keys` installation keys with a few values each, as years of installations leave it.
std::string HiveOf(int keys) {
    std::string text = "Windows Registry Editor Version 5.00\n\n";
    char key[80];
    for (int k = 0; k < keys; ++k) {
        std::snprintf(key, sizeof key, "[HKEY_LOCAL_MACHINE\\Software\\Tamix\\Servers\\%032X]\n", k);
        text += key;
        text += "\"LoginExe\"=\"login-server\"\n\"MapTimeout\"=\"60\"\n\"WriteLog\"=\"1\"\n\n";
    }
    return text;
}

void BM_ParseHive(benchmark::State& state) {
    const std::string text = HiveOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::ParseHive(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseHive)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);

// Thirty reads one after the other, as start-up makes them outside a batch.
void BM_StartupReads(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "tamix-hive-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    const std::string path = pattern + "/registry.reg";
    std::ofstream(path, std::ios::binary) << HiveOf(static_cast<int>(state.range(0)));
    char key[80];
    std::snprintf(key, sizeof key, "Software\\Tamix\\Servers\\%032X", 7);
    for (auto _ : state) {
        platform::RegistryHive hive(path);
        for (int read = 0; read < 30; ++read) {
            benchmark::DoNotOptimize(hive.ReadString(key, "MapTimeout"));
        }
    }
    fs::remove_all(pattern);
}
BENCHMARK(BM_StartupReads)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
