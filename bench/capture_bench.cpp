// Console capture: a rotation's CPU and memory stay flat whatever the file's size (the kernel copies;
// a file found far past its bound keeps only its end), and the tail readers cost a fixed read
// whatever the lines' lengths.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/console_capture.h"

namespace {

namespace fs = std::filesystem;

fs::path Folder() {
    const fs::path folder = fs::temp_directory_path() / ("tamix-capture-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

// A capture file of `bytes` bytes of 100-byte lines; `cold`: on the disk and out of the page cache,
// as one written by an earlier run usually is.
void WriteCapture(const std::string& path, int64_t bytes, bool cold = false) {
    std::string block;
    while (block.size() < 1 << 20) {
        block += std::string(99, 'c') + "\n";
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int64_t left = bytes; left > 0; left -= static_cast<int64_t>(block.size())) {
        out.write(block.data(), static_cast<std::streamsize>(std::min<int64_t>(left, block.size())));
    }
    out.close();
    if (cold) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

double MaxRssMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// range(0) MiB found at a start: kept to its last two bounds' worth; range(1): just written (its
// pages all in the cache, which the truncate frees) or cold.
void BM_RotateAtAStart(benchmark::State& state) {
    const fs::path folder = Folder();
    const std::string path = (folder / "map-server.console.log").string();
    const double rssBefore = MaxRssMiB();
    for (auto _ : state) {
        state.PauseTiming();
        WriteCapture(path, state.range(0) << 20, state.range(1) != 0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(platform::RotateCaptureIfFull(path, platform::kCaptureLimitBytes,
                                                               2 * platform::kCaptureLimitBytes));
    }
    state.counters["peak_rss_growth_MiB"] = MaxRssMiB() - rssBefore;
    fs::remove_all(folder);
}
BENCHMARK(BM_RotateAtAStart)
    ->Args({11, 0})
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->ArgNames({"MiB", "cold"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The floor under the rotation of a just-written file: the kernel's release of its cached pages,
// which any removal pays (this is `rm` of the same file).
void BM_RemoveJustWritten(benchmark::State& state) {
    const fs::path folder = Folder();
    const std::string path = (folder / "map-server.console.log").string();
    for (auto _ : state) {
        state.PauseTiming();
        WriteCapture(path, state.range(0) << 20);
        state.ResumeTiming();
        benchmark::DoNotOptimize(::unlink(path.c_str()));
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_RemoveJustWritten)->Arg(1024)->Iterations(3)->Unit(benchmark::kMillisecond);

// A running server's file, range(0) MiB when looked at: all of it is kept.
void BM_RotateWhileRunning(benchmark::State& state) {
    const fs::path folder = Folder();
    const std::string path = (folder / "map-server.console.log").string();
    const double rssBefore = MaxRssMiB();
    for (auto _ : state) {
        state.PauseTiming();
        WriteCapture(path, state.range(0) << 20);
        state.ResumeTiming();
        benchmark::DoNotOptimize(platform::RotateCaptureIfFull(path, platform::kCaptureLimitBytes));
    }
    state.counters["peak_rss_growth_MiB"] = MaxRssMiB() - rssBefore;
    fs::remove_all(folder);
}
BENCHMARK(BM_RotateWhileRunning)->Arg(11)->Arg(1024)->Iterations(3)->Unit(benchmark::kMillisecond);

// The last lines of a file whose last line is range(0) MiB long.
void BM_TailOfAHugeLine(benchmark::State& state) {
    const fs::path folder = Folder();
    const std::string path = (folder / "map-server.console.log").string();
    {
        std::ofstream out(path, std::ios::binary);
        out << "first\n" << std::string(static_cast<size_t>(state.range(0)) << 20, 'x') << "\n";
    }
    const double rssBefore = MaxRssMiB();
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::ReadCurrentOutput(path, 50));
    }
    state.counters["peak_rss_growth_MiB"] = MaxRssMiB() - rssBefore;
    fs::remove_all(folder);
}
BENCHMARK(BM_TailOfAHugeLine)->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
