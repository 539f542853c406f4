// FindProcessId over a table of about 3,000 processes, beside a bare /proc walk that reads one file
// per process and beside `pgrep -x`, all measured in the same run.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "controls/scheduler.h"
#include "launcher/principal.h"
#include "platform/linux/linux_supervision_platform.h"
#include "platform/platform.h"
#include "supervision/supervision.h"

// Fills the process table with sleeping children, then times three ways of searching it for a name
// that is not there. main forks the children first, builds a Launcher and publishes it through a
// global pointer, and lets the benchmark library time two of the searches. It then takes its own
// medians of all three, so that pgrep can be compared on the same terms. The children must stay
// alive until the medians are done; only then are they killed and reaped.
extern char** environ;

namespace {

constexpr int kChildren = 3000;
// A name that should match nothing makes each search go through the whole table. At 14 characters
// it fits within the 15 that Linux keeps in comm. RunPgrep spells the same name out again, so
// change both together.
constexpr const char* kMissing = "no-such-server";

// Returns the children that were really started. If fork fails, for example at a process limit, it
// stops there and the benchmark goes on with a smaller table, whose size main prints.
std::vector<pid_t> StartSleepers(int count) {
    std::vector<pid_t> pids;
    pids.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the benchmark
            // pause returns after a handled signal, so the loop keeps the child here. It must
            // never fall through into the parent's code.
            for (;;) {
                ::pause();
            }
        }
        if (pid < 0) {
            std::perror("fork");
            break;
        }
        pids.push_back(pid);
    }
    return pids;
}

// Signals all children before waiting for the first, so they can exit side by side. The second
// pass reaps them, so none is left as a zombie.
void StopSleepers(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids) {
        ::kill(pid, SIGKILL);
    }
    for (pid_t pid : pids) {
        ::waitpid(pid, nullptr, 0);
    }
}

// The least a walk can do: list /proc and read one file of each process.
int BareProcWalk(const char* name) {
    int found = 0;
    DIR* dir = ::opendir("/proc");
    char path[300];
    char buf[512];
    while (const dirent* d = ::readdir(dir)) {
        if (d->d_name[0] < '0' || d->d_name[0] > '9') {
            continue;
        }
        std::snprintf(path, sizeof path, "/proc/%s/comm", d->d_name);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        // A process may end between the directory read and this open, so a failure here only skips
        // that entry.
        if (fd < 0) {
            continue;
        }
        const ssize_t n = ::read(fd, buf, sizeof buf - 1);
        ::close(fd);
        if (n > 0) {
            // The kernel ends comm with a newline, which is overwritten to end the string:
            // "map-server\n" reads as 11 bytes and buf[10] becomes the null.
            buf[n - 1] = '\0';
            found += std::strcmp(buf, name) == 0;
        }
    }
    ::closedir(dir);
    return found;
}

// Member order matters: the principal is declared last, so it is destroyed first, while the
// services, platform and scheduler it was given still exist. The scheduler's clock stays at 0.
// Load is not called, so the start-up sequence is not run.
struct Launcher {
    Launcher() : scheduler([] { return int64_t{0}; }) {
        platform.processes = processes.get();
        platform.consoles = consoles.get();
        platform.network = network.get();
        principal = std::make_unique<tamix::Principal>(platform, scheduler, "/tmp/tamix-bench-root");
        principal->ServerRoot = "/tmp/tamix-bench-root/";
    }
    std::unique_ptr<platform::Processes> processes = platform::MakeLinuxProcesses();
    std::unique_ptr<platform::ConsoleWindows> consoles = platform::MakeLinuxConsoleWindows();
    std::unique_ptr<platform::Network> network = platform::MakeLinuxNetwork();
    platform::Platform platform;
    controls::Scheduler scheduler;
    std::unique_ptr<tamix::Principal> principal;
};

// Benchmark functions receive only their State, so the launcher reaches them through this pointer.
// main must set it before running them and clears it before stopping the children.
Launcher* launcher = nullptr;

void BM_FindProcessId(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(launcher->principal->supervision().FindProcessId(kMissing));
    }
}
BENCHMARK(BM_FindProcessId)->Unit(benchmark::kMillisecond);

void BM_BareProcWalk(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(BareProcWalk(kMissing));
    }
}
BENCHMARK(BM_BareProcWalk)->Unit(benchmark::kMillisecond);

// Takes the element at size / 2 after sorting, which for 30 runs is the 16th smallest time. The
// median keeps a few slow outliers from shifting the result. At least one run is required, or
// there is no element to return.
double MedianMs(int runs, const std::function<void()>& work) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Measures the full cost of using the tool: starting the process, its search and its exit. Output
// goes to /dev/null. If the spawn fails there is no child, so nothing is waited for.
void RunPgrep() {
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char prog[] = "pgrep";
    char flag[] = "-x";
    char name[] = "no-such-server";
    char* argv[] = {prog, flag, name, nullptr};
    if (::posix_spawnp(&pid, "pgrep", &actions, nullptr, argv, environ) == 0) {
        ::waitpid(pid, nullptr, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

int main(int argc, char** argv) {
    // The children are forked before the launcher exists, so they carry no copy of it.
    const std::vector<pid_t> sleepers = StartSleepers(kChildren);
    Launcher built;
    launcher = &built;
    const size_t table = built.processes->Snapshot().size();
    std::printf("process table: %zu processes (%zu sleeping children)\n", table, sleepers.size());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    const double find = MedianMs(30, [] { launcher->principal->supervision().FindProcessId(kMissing); });
    const double bare = MedianMs(30, [] { BareProcWalk(kMissing); });
    const double pgrep = MedianMs(30, RunPgrep);
    std::printf("median of 30: FindProcessId %.2f ms, bare /proc walk %.2f ms, pgrep -x %.2f ms\n", find,
                bare, pgrep);
    // With 30 ms against 12 ms this prints 2.50x and "ok". Going over the limit changes only the
    // printed word, not the exit code.
    std::printf("FindProcessId / bare walk: %.2fx (limit 3x) %s; / pgrep -x: %.2fx\n", find / bare,
                find / bare <= 3.0 ? "ok" : "OVER", find / pgrep);

    benchmark::Shutdown();
    launcher = nullptr;
    StopSleepers(sleepers);
    return 0;
}
