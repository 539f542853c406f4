// Console mode's input and output paths: a huge line typed or piped in is looked at once per byte
// (the time per MB stays flat from 1 MB to 50 MB), and a line out costs one write.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <csignal>
#include <string>

#include "frontend/console/console_input.h"
#include "frontend/console/console_output.h"
#include "platform/linux/fd_terminal.h"

namespace {

// One line of `range(0)` MB without a line end, arriving in reads of 16 KiB, then its line end.
void BM_HugeInputLine(benchmark::State& state) {
    const std::string chunk(16384, 'x');
    const int64_t chunks = state.range(0) * 64;
    for (auto _ : state) {
        tamix::ConsoleInput input;
        for (int64_t i = 0; i < chunks; ++i) {
            input.Feed(chunk);
        }
        input.Feed("\n");
        std::string line;
        benchmark::DoNotOptimize(input.Next(line));
    }
    state.SetBytesProcessed(state.iterations() * chunks * static_cast<int64_t>(chunk.size()));
    state.counters["time_per_MB"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HugeInputLine)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

// Many short lines in one read, as a pasted script.
void BM_ManyInputLines(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        text += "get TTO(2)\n";
    }
    for (auto _ : state) {
        tamix::ConsoleInput input;
        input.Feed(text);
        std::string line;
        int count = 0;
        while (input.Next(line)) {
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ManyInputLines);

// A log line to /dev/null through the non-blocking output.
void BM_OutputLine(benchmark::State& state) {
    std::signal(SIGPIPE, SIG_IGN);
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    {
        platform::FdTerminalOutput stream(fd);
        tamix::ConsoleOutput out(stream);
        const std::string line = "2026-12-18 21:00:00: Map Server crashed, restarting...";
        for (auto _ : state) {
            out.Line(line, "\033[31m");
        }
    }
    ::close(fd);
}
BENCHMARK(BM_OutputLine);

}  // namespace

BENCHMARK_MAIN();
