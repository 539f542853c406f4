#include "platform/linux/proc_processes.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "platform/console_capture.h"
#include "platform/linux/proc_console_windows.h"
#include "platform/linux/proc_files.h"
#include "support/wait_until.h"

namespace fs = std::filesystem;

namespace {

// A server stand-in that needs no arguments: a copy of bash that runs the BASH_ENV script, prints a
// line and then waits on a fifo for a minute, without child processes.
class ProcessesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("tamix-proc-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root_);
        root_ = fs::canonical(root_);
        const auto fifo = root_ / "wait.fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const auto script = root_ / "server.sh";
        // The fifo on fd 9, so that stdin stays as the spawn left it.
        std::ofstream(script) << "echo started\nread -t 60 -u 9 9<> " << fifo.string() << "\n";
        ::setenv("BASH_ENV", script.c_str(), 1);
    }
    void TearDown() override {
        // Only children not yet collected: a collected pid may already name another process.
        for (uint32_t pid : started_) {
            if (::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG) == 0) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
                ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
            }
        }
        ::unsetenv("BASH_ENV");
        fs::remove_all(root_);
    }

    std::string Server(const std::string& name) {
        const auto path = root_ / name;
        fs::copy_file("/bin/bash", path, fs::copy_options::overwrite_existing);
        return path.string();
    }
    uint32_t Start(const std::string& path) {
        const auto result = processes_.Spawn(path, path + ".console.log");
        EXPECT_NE(result.Pid, 0u) << result.Error;
        if (result.Pid) {
            started_.push_back(result.Pid);
        }
        return result.Pid;
    }
    const platform::ProcessEntry* FindInSnapshot(uint32_t pid) {
        snapshot_ = processes_.Snapshot();
        for (const auto& e : snapshot_) {
            if (e.Pid == pid) {
                return &e;
            }
        }
        return nullptr;
    }
    static std::string Link(const std::string& path) {
        std::error_code ec;
        return fs::read_symlink(path, ec).string();
    }
    static ::testing::AssertionResult WaitFor(const std::function<bool()>& done) {
        return tamix::testing::WaitUntil(done, 5000);
    }

    fs::path root_;
    platform::ProcProcesses processes_;
    std::vector<uint32_t> started_;
    std::vector<platform::ProcessEntry> snapshot_;
};

TEST_F(ProcessesTest, SpawnedServerIsDetachedWithItsOutputCaptured) {
    const std::string path = Server("login-server");
    std::ofstream(path + ".console.log") << "earlier run ended mid-line";
    const uint32_t pid = Start(path);
    ASSERT_NE(pid, 0u);

    const std::string proc = "/proc/" + std::to_string(pid);
    ASSERT_TRUE(WaitFor([&] { return Link(proc + "/exe") == path; }));
    EXPECT_EQ(::getsid(static_cast<pid_t>(pid)), static_cast<pid_t>(pid));  // its own session
    // In the root, whatever the launcher's own working directory: servers open conf/ from there.
    EXPECT_EQ(Link(proc + "/cwd"), root_.string());

    // Its output follows a start line of its own.
    const std::regex expected(
        "earlier run ended mid-line\n==== Tamix Launcher: login-server started "
        "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ====\nstarted\n");
    ASSERT_TRUE(WaitFor([&] {
        std::ifstream in(path + ".console.log");
        std::string all((std::istreambuf_iterator<char>(in)), {});
        return std::regex_match(all, expected);
    }));
    // Looked at once the shell has loaded: its loader opens libraries on fd 3 for a moment.
    EXPECT_EQ(Link(proc + "/fd/0"), "/dev/null");
    EXPECT_EQ(Link(proc + "/fd/1"), path + ".console.log");
    EXPECT_EQ(Link(proc + "/fd/2"), path + ".console.log");
    EXPECT_EQ(Link(proc + "/fd/3"), "");  // nothing of the launcher's leaks in
    // In its root, wherever the launcher runs: the servers open conf/ relative to it.
    ASSERT_NE(fs::current_path(), root_);
    EXPECT_EQ(Link(proc + "/cwd"), root_.string());
}

// A capture file that reaches the bound moves to ".1" and starts again, at a start and while the
// server runs; the server's next lines go to the new file, and the current output spans both.
TEST_F(ProcessesTest, CaptureFilesAreRotatedAtTheirSize) {
    const std::string path = Server("map-server");
    const std::string capture = path + ".console.log";
    const std::string fifo = (root_ / "wait.fifo").string();
    std::ofstream(root_ / "server.sh") << "echo started\nprintf '%01200d\\n' 0\nread -t 60 -u 9 9<> " << fifo
                                       << "\necho after rotation\nread -t 60 -u 9 9<> " << fifo << "\n";
    std::ofstream(capture) << std::string(1500, 'o') << "\n";
    processes_.SetCaptureLimit(1000);

    const uint32_t pid = Start(path);
    ASSERT_NE(pid, 0u);
    auto size = [](const std::string& file) {
        std::error_code error;
        const auto n = fs::file_size(file, error);
        return error ? 0u : static_cast<size_t>(n);
    };
    EXPECT_EQ(size(platform::RotatedCaptureFile(capture)), 1501u);  // the earlier run's output
    ASSERT_TRUE(WaitFor([&] { return size(capture) > 1200; }));
    processes_.Reap();  // the crash watchdog's tick
    EXPECT_EQ(size(capture), 0u);
    EXPECT_GT(size(platform::RotatedCaptureFile(capture)), 1200u);

    std::ofstream(fifo) << "go\n";
    ASSERT_TRUE(WaitFor([&] { return size(capture) > 0; }));
    std::ifstream in(capture);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "after rotation\n");
    const auto shown = platform::ReadCurrentOutput(capture, 20);
    EXPECT_EQ(shown, (std::vector<std::string>{"started", std::string(1200, '0'), "after rotation"}));
    processes_.Reap();
    EXPECT_EQ(size(capture), 15u);  // below the bound: left alone

    // The sizes are looked at by the first Reap of each period (the three watchdog ticks of a round
    // share one look).
    processes_.SetCapturePeriod(1000);
    // The period runs on the monotonic clock, which ProcProcesses reads itself: it has to pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    processes_.Reap();
    std::ofstream(capture, std::ios::app) << std::string(1200, 'x') << "\n";
    processes_.Reap();
    EXPECT_EQ(size(capture), 15u + 1201u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the next period
    processes_.Reap();
    EXPECT_EQ(size(capture), 0u);
}

// A look at a running child's capture rotates it once full and asks for the next look soon while the
// file grows, late while it is quiet; a process it did not start is never looked at.
TEST_F(ProcessesTest, CaptureLooksRotateAndComeAsOftenAsTheFileGrows) {
    EXPECT_EQ(processes_.CheckCapture(1), std::nullopt);
    const std::string path = Server("map-server");
    const std::string capture = path + ".console.log";
    const std::string fifo = (root_ / "wait.fifo").string();
    std::ofstream(root_ / "server.sh")
        << "echo started\nread -t 60 -u 9 9<> " << fifo << "\nprintf '%0600d\\n' 0\n"
        << "read -t 60 -u 9 9<> " << fifo << "\n";
    processes_.SetCaptureLimit(2000);
    const uint32_t pid = Start(path);
    ASSERT_NE(pid, 0u);
    auto size = [](const std::string& file) {
        std::error_code error;
        const auto n = fs::file_size(file, error);
        return error ? 0u : static_cast<size_t>(n);
    };
    ASSERT_TRUE(WaitFor([&] { return size(capture) > 60; }));  // the start line and "started"
    processes_.CheckCapture(pid);
    // Quiet: each look waits twice as long as the one before, up to the longest.
    int64_t quiet = 0;
    for (int look = 0; look < 20; ++look) {
        const auto next = processes_.CheckCapture(pid);
        ASSERT_TRUE(next.has_value());
        EXPECT_GE(*next, quiet);
        quiet = *next;
    }
    EXPECT_EQ(quiet, platform::ProcProcesses::kCaptureCheckMaxMs);

    std::ofstream(fifo) << "go\n";
    ASSERT_TRUE(WaitFor([&] { return size(capture) > 600; }));
    const auto growing = processes_.CheckCapture(pid);
    ASSERT_TRUE(growing.has_value());
    EXPECT_LT(*growing, platform::ProcProcesses::kCaptureCheckMaxMs);
    EXPECT_GE(*growing, platform::ProcProcesses::kCaptureCheckMinMs);
    EXPECT_EQ(size(platform::RotatedCaptureFile(capture)), 0u);

    std::ofstream(capture, std::ios::app) << std::string(1400, 'x') << "\n";
    EXPECT_TRUE(processes_.CheckCapture(pid).has_value());
    EXPECT_EQ(size(capture), 0u);
    EXPECT_GT(size(platform::RotatedCaptureFile(capture)), 2000u);

    std::ofstream(fifo) << "go\n";
    ASSERT_TRUE(WaitFor([&] {
        processes_.Reap();
        return processes_.CheckCapture(pid) == std::nullopt;  // collected: no more looks
    }));
}

// A running server's file found far past its bound (nobody looked for a while) keeps its last two
// bounds' worth, from the start of a line, rather than cost a copy of all of it.
TEST_F(ProcessesTest, AFileFarPastItsBoundKeepsTwoBoundsWorthWhenRotated) {
    const std::string path = Server("map-server");
    const std::string capture = path + ".console.log";
    const std::string fifo = (root_ / "wait.fifo").string();
    std::ofstream(root_ / "server.sh") << "read -t 60 -u 9 9<> " << fifo << "\n";
    processes_.SetCaptureLimit(2000);
    const uint32_t pid = Start(path);
    ASSERT_NE(pid, 0u);
    {
        std::ofstream out(capture, std::ios::app);
        for (int i = 0; i < 1000; ++i) {
            out << "line " << i << std::string(94 - std::to_string(i).size(), '.') << "\n";  // 100 bytes
        }
    }
    ASSERT_TRUE(processes_.CheckCapture(pid).has_value());
    std::ifstream rotated(platform::RotatedCaptureFile(capture));
    const std::string kept((std::istreambuf_iterator<char>(rotated)), std::istreambuf_iterator<char>());
    EXPECT_LE(kept.size(), 4000u);
    EXPECT_GE(kept.size(), 3900u);
    EXPECT_EQ(kept.substr(0, 5), "line ") << "it starts at a line's start";
    EXPECT_NE(kept.find("line 999."), std::string::npos) << "the newest output is kept";
    std::ofstream(fifo) << "go\n";
}

// With a growth watch a quiet server's file is not looked at on a timer: the watch turns ready with
// the next write (also after a long quiet stretch), and the look after it comes at the shortest wait.
TEST_F(ProcessesTest, AGrowthWatchWakesOnlyWhenTheCaptureIsWrittenTo) {
    EXPECT_FALSE(processes_.WatchCaptureGrowth(1).Valid());
    const std::string path = Server("map-server");
    const std::string capture = path + ".console.log";
    const std::string fifo = (root_ / "wait.fifo").string();
    std::ofstream(root_ / "server.sh") << "echo started\nread -t 60 -u 9 9<> " << fifo
                                       << "\nprintf '%0600d\\n' 0\nread -t 60 -u 9 9<> " << fifo << "\n";
    processes_.SetCaptureLimit(1 << 20);
    const uint32_t pid = Start(path);
    ASSERT_NE(pid, 0u);
    auto size = [](const std::string& file) {
        std::error_code error;
        const auto n = fs::file_size(file, error);
        return error ? 0u : static_cast<size_t>(n);
    };
    ASSERT_TRUE(WaitFor([&] {
        std::ifstream in(capture);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.size() >= 8 && text.compare(text.size() - 8, 8, "started\n") == 0;
    }));
    const base::Waitable growth = processes_.WatchCaptureGrowth(pid);
    ASSERT_TRUE(growth.Valid());
    auto ready = [&growth](int ms) {
        pollfd p{growth.Fd(), POLLIN, 0};
        return ::poll(&p, 1, ms) == 1;
    };
    processes_.ClearCaptureGrowth(growth);
    processes_.CheckCapture(pid);
    for (int look = 0; look < 5; ++look) {
        processes_.ClearCaptureGrowth(growth);
        EXPECT_EQ(processes_.CheckCapture(pid), platform::ProcProcesses::kCaptureCheckMinMs);
    }
    EXPECT_FALSE(ready(300));  // quiet: nothing to wake for

    std::ofstream(fifo) << "go\n";
    EXPECT_TRUE(ready(5000));
    processes_.ClearCaptureGrowth(growth);
    EXPECT_FALSE(ready(0));
    ASSERT_TRUE(WaitFor([&] { return size(capture) > 600; }));
    const auto next = processes_.CheckCapture(pid);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(*next, platform::ProcProcesses::kCaptureCheckMinMs);  // the first look of a burst

    processes_.CloseCaptureGrowth(growth);
    std::ofstream(fifo) << "go\n";
    ASSERT_TRUE(WaitFor([&] {
        processes_.Reap();
        return processes_.CheckCapture(pid) == std::nullopt;
    }));
}

// A chatty server's file is rotated by looks that come as often as they ask, while it writes, and the
// rotations keep all it wrote but for what the truncates' moments may take.
TEST_F(ProcessesTest, AChattyServersCaptureStaysNearItsBound) {
#ifndef TAMIX_STANDIN_BIN
    GTEST_SKIP() << "the stand-in server is not built";
#else
    const std::string path = (root_ / "map-server").string();
    fs::copy_file(TAMIX_STANDIN_BIN, path);
    fs::create_directories(root_ / "conf");
    std::ofstream(root_ / "conf" / "map_athena.conf") << "map_ip: 127.0.0.1\nmap_port: 0\n";
    constexpr uint64_t kLimit = 1 << 20;
    constexpr uint64_t kOutput = 16 << 20;
    ::setenv("TAMIX_STANDIN_CHATTY_BYTES", std::to_string(kOutput).c_str(), 1);
    processes_.SetCaptureLimit(kLimit);
    const uint32_t pid = Start(path);
    ::unsetenv("TAMIX_STANDIN_CHATTY_BYTES");
    ASSERT_NE(pid, 0u);
    const std::string capture = path + ".console.log";
    const std::string rotated = platform::RotatedCaptureFile(capture);
    auto stated = [](const std::string& file) {
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0) {
            info = {};
        }
        return info;
    };
    uint64_t kept = 0;
    uint64_t largest = 0;
    // Each rotation's file begins with a line of its own (inode numbers are given out again).
    auto firstLine = [](const std::string& file) {
        std::ifstream in(file);
        std::string line;
        std::getline(in, line);
        return line;
    };
    std::string lastRotated;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // As the scheduler does: the next look after the delay the last one asked for.
        const auto next = processes_.CheckCapture(pid);
        ASSERT_TRUE(next.has_value());
        const struct stat now = stated(rotated);
        if (const std::string first = firstLine(rotated); now.st_ino != 0 && first != lastRotated) {
            lastRotated = first;
            kept += static_cast<uint64_t>(now.st_size);
            largest = std::max(largest, static_cast<uint64_t>(now.st_size));
        }
        if (kept + static_cast<uint64_t>(stated(capture).st_size) >= kOutput) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(*next));
    }
    // What the server writes between a rotation's last look and its truncate is lost: microseconds
    // on an idle machine, more when the launcher is kept off the processor then.
    EXPECT_GE(kept + static_cast<uint64_t>(stated(capture).st_size), kOutput - kOutput / 10);
    EXPECT_GT(largest, kLimit);
    EXPECT_LT(largest, kOutput);  // rotated while it wrote
#endif
}

// The end watch tells a live process from one that has ended, before and after it is collected, and
// Reap collects a child whose end its own watch has seen.
TEST_F(ProcessesTest, EndWatchTellsTheEndBeforeAndAfterTheChildIsCollected) {
    const uint32_t pid = Start(Server("char-server"));
    ASSERT_NE(pid, 0u);
    const std::string proc = "/proc/" + std::to_string(pid);
    const base::Waitable fd = processes_.WatchEnd(pid);
    ASSERT_TRUE(fd.Valid());
    EXPECT_EQ(processes_.HasEnded(fd), false);
    processes_.Reap();
    EXPECT_EQ(processes_.HasEnded(fd), false);
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), 0);

    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(WaitFor([&] { return processes_.HasEnded(fd) == true; }));
    const auto zombie = platform::procfs::ReadStat(pid);
    ASSERT_TRUE(zombie);
    EXPECT_EQ(zombie->State, 'Z');
    processes_.Reap();
    EXPECT_FALSE(fs::exists(proc)) << "collected by the first Reap after its end";
    EXPECT_EQ(processes_.HasEnded(fd), true);
    processes_.CloseEndWatch(fd);
    EXPECT_EQ(processes_.HasEnded(fd), std::nullopt);
    EXPECT_EQ(processes_.HasEnded(base::Waitable()), std::nullopt);
}

TEST_F(ProcessesTest, SnapshotNamesProcessesByTheirExecutable) {
    const std::string path = Server("map-server");
    const uint32_t pid = Start(path);
    ASSERT_TRUE(WaitFor([&] { return Link("/proc/" + std::to_string(pid) + "/exe") == path; }));
    const auto* entry = FindInSnapshot(pid);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->ExeName, "map-server");
    EXPECT_EQ(entry->ExePath, path);

    // An executable replaced on disk (an upgrade) still names the process by its path.
    fs::remove(path);
    entry = FindInSnapshot(pid);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->ExePath, path);
    EXPECT_EQ(entry->ExeName, "map-server");

    // Kernel threads have no executable; their comm names them.
    bool kernelThreadSeen = false;
    for (const auto& e : processes_.Snapshot()) {
        if (e.Pid == 2) {
            kernelThreadSeen = e.ExeName == "kthreadd" && e.ExePath.empty();
        }
    }
    EXPECT_TRUE(kernelThreadSeen || !fs::exists("/proc/2"));
}

TEST_F(ProcessesTest, KilledServerLeavesTheTableAndIsReaped) {
    const uint32_t pid = Start(Server("char-server"));
    ASSERT_NE(FindInSnapshot(pid), nullptr);
    EXPECT_TRUE(processes_.Terminate(pid));
    ASSERT_TRUE(WaitFor([&] { return FindInSnapshot(pid) == nullptr; }));  // a zombie is no entry
    ASSERT_TRUE(WaitFor([&] {
        processes_.Reap();
        return !fs::exists("/proc/" + std::to_string(pid));
    }));
    EXPECT_FALSE(processes_.Terminate(0));
}

std::vector<uint32_t> Pids(const std::vector<platform::ProcessEntry>& entries) {
    std::vector<uint32_t> pids;
    for (const auto& e : entries) {
        pids.push_back(e.Pid);
    }
    return pids;
}

std::vector<platform::ProcessEntry> SnapshotNamed(platform::Processes& processes, std::string_view name) {
    std::vector<platform::ProcessEntry> named;
    for (const auto& e : processes.Snapshot()) {
        if (platform::SameExeName(e.ExeName, name)) {
            named.push_back(e);
        }
    }
    return named;
}

// A copy of this test program started with TAMIX_HOLD_MEMORY_FD maps a large block, says so on that
// descriptor and waits to be killed.
const bool kHoldsMemory = [] {
    const char* fd = std::getenv("TAMIX_HOLD_MEMORY_FD");
    if (!fd) {
        return false;
    }
    constexpr std::size_t kSize = std::size_t{256} << 20;
    void* memory =
        ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    const char byte = memory == MAP_FAILED ? 'n' : 'y';
    (void)!::write(std::atoi(fd), &byte, 1);
    for (;;) {
        ::pause();
    }
}();

// A killed process first gives up its memory, which takes a while when it is large, and only then
// becomes a zombie; in between it has no executable, and an entry without one that is not marked as
// ending would pass for a server of any root.
TEST_F(ProcessesTest, AProcessThatLostItsExecutableIsMarkedAsEnding) {
    const auto copy = root_ / "tamix-ending";
    fs::copy_file("/proc/self/exe", copy);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(ready[0]);
        ::setenv("TAMIX_HOLD_MEMORY_FD", std::to_string(ready[1]).c_str(), 1);
        ::execl(copy.c_str(), copy.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    started_.push_back(static_cast<uint32_t>(pid));
    ::close(ready[1]);
    char byte = 0;
    const bool held = ::read(ready[0], &byte, 1) == 1 && byte == 'y';
    ::close(ready[0]);
    if (!held) {
        GTEST_SKIP() << "the copy could not map its memory";
    }
    const std::string_view name = "tamix-ending";
    ASSERT_EQ(processes_.FindByNames({&name, 1}).size(), 1u);
    ::kill(pid, SIGKILL);
    // Until the signal lands it still runs with its executable, which tells its folder.
    int unmarked = 0;
    for (int round = 0; round < 5000; ++round) {
        const auto stat = platform::procfs::ReadStat(static_cast<uint32_t>(pid));
        if (!stat || platform::procfs::IsGone(stat->State)) {
            break;
        }
        auto listed = processes_.FindByNames({&name, 1});
        for (auto& e : SnapshotNamed(processes_, name)) {
            listed.push_back(std::move(e));
        }
        unmarked += static_cast<int>(std::count_if(
            listed.begin(), listed.end(), [](const auto& e) { return e.ExePath.empty() != e.Ending; }));
    }
    EXPECT_EQ(unmarked, 0);
}

TEST_F(ProcessesTest, NameQueryListsWhatTheSnapshotLists) {
    // Names no other test uses, short enough for a comm (15 characters): a server of a usual name that
    // another test ends meanwhile would count here.
    const std::string path = Server("tamix-qsrv");
    const uint32_t first = Start(path);
    const uint32_t second = Start(path);
    const uint32_t other = Start(Server("tamix-qother"));
    for (uint32_t pid : {first, second, other}) {
        ASSERT_TRUE(WaitFor(
            [&] { return Link("/proc/" + std::to_string(pid) + "/exe").starts_with(root_.string()); }));
    }
    const auto found = processes_.FindByName("TAMIX-Qsrv");
    EXPECT_EQ(Pids(found), Pids(SnapshotNamed(processes_, "tamix-qsrv")));
    ASSERT_EQ(Pids(found), (std::vector<uint32_t>{first, second}));  // pids grow in /proc's order here
    EXPECT_EQ(found[0].ExeName, "tamix-qsrv");
    EXPECT_EQ(found[0].ExePath, path);
    const std::string_view both[] = {"tamix-qother", "tamix-qsrv"};
    EXPECT_EQ(Pids(processes_.FindByNames(both)), (std::vector<uint32_t>{first, second, other}));

    // A zombie of the name (ended, not yet collected) has no exe link but still its comm.
    ::kill(static_cast<pid_t>(first), SIGKILL);
    ASSERT_TRUE(WaitFor([&] {
        const auto stat = platform::procfs::ReadStat(first);
        return stat && stat->State == 'Z';
    }));
    EXPECT_EQ(Pids(processes_.FindByName("tamix-qsrv")), std::vector<uint32_t>{second});

    // Kernel threads, most of a machine's processes, are never a server: the snapshot lists them by
    // their comm, the name query leaves them out without reading them.
    if (platform::procfs::ReadComm(2) == "kthreadd") {
        EXPECT_EQ(Pids(SnapshotNamed(processes_, "kthreadd")), std::vector<uint32_t>{2});
        EXPECT_TRUE(processes_.FindByName("kthreadd").empty());
    }
}

TEST_F(ProcessesTest, NameQueryFallsBackToArgv0WhenTheExeLinkIsUnreadable) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs a process of another user: run as root";
    }
    // Longer than a comm (15 characters): only argv[0] holds the whole name.
    const std::string name = "tamix-long-named-server";
    const uint32_t pid = Start(Server(name));
    ASSERT_TRUE(WaitFor([&] { return Link("/proc/" + std::to_string(pid) + "/exe").ends_with(name); }));

    // A child that is no longer root cannot read the link of this root-owned server.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        char verdict = 'x';
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            platform::ProcProcesses mine;
            const auto found = mine.FindByName(name);
            const bool same = Pids(found) == Pids(SnapshotNamed(mine, name));
            verdict = !same                                                                  ? 's'
                      : found.size() == 1 && found[0].Pid == pid && found[0].ExePath.empty() ? 'y'
                                                                                             : 'n';
        }
        [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &verdict, 1);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char verdict = '?';
    EXPECT_EQ(::read(pipeFds[0], &verdict, 1), 1);
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(verdict, 'y') << "x: could not drop root, s: differs from the snapshot, n: not found alone";
}

// Below root (and within RLIMIT_NICE 0) the kernel refuses a negative nice value: the result says
// why, and the process keeps the level it had. Tests run as root, so a forked child drops to nobody.
TEST_F(ProcessesTest, ARefusedPriorityIsToldWithItsReason) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs to drop root in a child: run as root";
    }
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        char verdict = 'x';
        const rlimit noRaise{0, 0};
        if (::setpriority(PRIO_PROCESS, 0, 0) == 0 && ::setrlimit(RLIMIT_NICE, &noRaise) == 0 &&
            ::setgid(65534) == 0 && ::setuid(65534) == 0) {
            platform::ProcProcesses mine;
            const auto self = static_cast<uint32_t>(::getpid());
            const platform::PriorityResult refused = mine.SetPriority(self, platform::PriorityLevel::High);
            const platform::PriorityResult allowed =
                mine.SetPriority(self, platform::PriorityLevel::BelowNormal);
            verdict = refused.Error.find("the system refused nice value -10") == std::string::npos ? 'e'
                      : refused.Error.find("RLIMIT_NICE") == std::string::npos                     ? 'r'
                      : !allowed.Error.empty()                                                     ? 'a'
                      : mine.PriorityOf(self) != platform::PriorityLevel::BelowNormal              ? 'l'
                                                                                                   : 'y';
        }
        [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &verdict, 1);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char verdict = '?';
    EXPECT_EQ(::read(pipeFds[0], &verdict, 1), 1);
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(verdict, 'y')
        << "x: could not drop root, e: no refusal told, r: no reason, a: a lowered priority "
           "refused, l: the level read back differs";
}

TEST_F(ProcessesTest, PriorityLevelsBecomeNiceValues) {
    const uint32_t pid = Start(Server("login-server"));
    ASSERT_NE(pid, 0u);
    struct Case {
        platform::PriorityLevel level;
        int nice;
    };
    using L = platform::PriorityLevel;
    // From the highest to the lowest, so that an unprivileged run fails on the first ones only.
    const Case cases[] = {
        {L::High, -10}, {L::AboveNormal, -5}, {L::Normal, 0}, {L::BelowNormal, 10}, {L::Idle, 19}};
    const bool privileged = ::geteuid() == 0;
    for (const auto& c : cases) {
        const platform::PriorityResult result = processes_.SetPriority(pid, c.level);
        if (privileged || c.nice >= 0) {
            EXPECT_EQ(result.Error, "") << static_cast<int>(c.level);
            EXPECT_EQ(processes_.NiceValue(pid), c.nice) << static_cast<int>(c.level);
        }
    }
    EXPECT_EQ(processes_.NiceValue(pid), 19);
    const int ownNice = platform::procfs::ReadStat(static_cast<uint32_t>(::getpid()))->Nice;
    processes_.SetPriority(0, platform::PriorityLevel::Idle);  // never the launcher itself
    EXPECT_EQ(platform::procfs::ReadStat(static_cast<uint32_t>(::getpid()))->Nice, ownNice);
}

TEST_F(ProcessesTest, FailedStartsSayWhy) {
    const auto missing =
        processes_.Spawn((root_ / "login-server").string(), (root_ / "l.console.log").string());
    EXPECT_EQ(missing.Pid, 0u);
    EXPECT_EQ(missing.Error, "No such file or directory");

    const auto plain = root_ / "char-server";
    std::ofstream(plain) << "not a program";
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    const auto denied = processes_.Spawn(plain.string(), plain.string() + ".console.log");
    EXPECT_EQ(denied.Pid, 0u);
    if (::geteuid() != 0) {
        EXPECT_EQ(denied.Error, "Permission denied");
    } else {
        EXPECT_FALSE(denied.Error.empty());
    }

    const auto noCapture = processes_.Spawn(Server("map-server"), (root_ / "no" / "such" / "x.log").string());
    EXPECT_EQ(noCapture.Pid, 0u);
    EXPECT_NE(noCapture.Error.find("x.log"), std::string::npos) << noCapture.Error;
}

TEST_F(ProcessesTest, ConsoleWindowExistsWhileTheProcessLives) {
    struct Viewer : platform::ConsoleViewer {
        void Show(uint32_t w, const std::string& file, const std::string& title) override {
            shown.push_back({w, file, title});
        }
        void Hide(uint32_t w) override { hidden.push_back(w); }
        struct Shown {
            uint32_t window;
            std::string file, title;
        };
        std::vector<Shown> shown;
        std::vector<uint32_t> hidden;
    } viewer;
    platform::ProcConsoleWindows consoles(&viewer);

    const std::string path = Server("map-server");
    const uint32_t pid = Start(path);
    ASSERT_TRUE(WaitFor([&] { return Link("/proc/" + std::to_string(pid) + "/exe") == path; }));
    const uint32_t window = consoles.FindProcessWindow(pid);
    EXPECT_NE(window, 0u);
    EXPECT_EQ(consoles.FindProcessWindow(0), 0u);

    EXPECT_FALSE(consoles.ShowWindow(window, false));
    ASSERT_EQ(viewer.shown.size(), 1u);
    EXPECT_EQ(viewer.shown[0].file, path + ".console.log");
    EXPECT_EQ(viewer.shown[0].title, "map-server");
    EXPECT_TRUE(consoles.ShowWindow(window, true));
    EXPECT_EQ(viewer.hidden, std::vector<uint32_t>{window});
    EXPECT_FALSE(consoles.ShowWindow(0, false));

    processes_.Terminate(pid);
    ASSERT_TRUE(WaitFor([&] { return consoles.FindProcessWindow(pid) == 0; }));  // a zombie has none
    EXPECT_FALSE(consoles.ShowWindow(window, false));
    EXPECT_EQ(viewer.shown.size(), 1u);
}

}  // namespace
