#ifdef TAMIX_STANDIN_BIN
// The supervision over real processes and sockets: copies of the stand-in server in temporary
// roots, driven by a Principal with the Linux services and a real-time scheduler loop.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <thread>

#include "controls/button.h"
#include "controls/check_box.h"
#include "controls/form.h"
#include "controls/label.h"
#include "controls/list_controls.h"
#include "controls/scheduler.h"
#include "controls/text_box.h"
#include "core/settings_store.h"
#include "core/status_log.h"
#include "launcher/principal.h"
#include "platform/linux/linux_core_platform.h"
#include "platform/linux/linux_supervision_platform.h"
#include "platform/linux/proc_files.h"
#include "platform/platform.h"
#include "supervision/supervision.h"
#include "support/fake_autostart.h"
#include "support/fake_dialogs.h"
#include "support/fake_event_log.h"
#include "support/fake_memory.h"
#include "support/fake_registry.h"
#include "support/free_port.h"
#include "support/recording_log.h"
#include "support/server_root_files.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace fs = std::filesystem;

namespace tamix::testing {
namespace {

const char* const kNames[3] = {"login-server", "char-server", "map-server"};

// The test program's own working directory, taken before any installation changes it.
const fs::path& OriginalFolder() {
    static const fs::path folder = fs::current_path();
    return folder;
}

// One installation: a root with its conf files and the three servers, and a launcher over it.
class Installation {
  public:
    explicit Installation(const std::string& tag)
        : files_({.prefix = "tamix-sup-" + tag, .standIn = TAMIX_STANDIN_BIN, .serverName = "Test"}) {
        OriginalFolder();
        root_ = files_.Root().string();
        for (int i = 0; i < 3; ++i) {
            ports[i] = static_cast<uint16_t>(files_.Port(i));
        }
        for (const char* name : kNames) {
            fs::permissions(root_ + "/" + name, fs::perms::owner_all);
        }
        processes_ = platform::MakeLinuxProcesses();
        consoles_ = platform::MakeLinuxConsoleWindows();
        network_ = platform::MakeLinuxNetwork();
        clock_ = platform::MakeLinuxClock();
        platform_.processes = processes_.get();
        platform_.consoles = consoles_.get();
        platform_.network = network_.get();
        platform_.clock = clock_.get();
        platform_.registry = &registry;
        platform_.autostart = &autostart_;
        platform_.dialogs = &dialogs;
        platform_.eventLog = &eventLog_;
        platform_.memory = &memory_;
        // Probes every 2 s keep the freeze tests short.
        for (const char* name : {"LoginChkInterval", "CharChkInterval", "MapChkInterval"}) {
            registry.Set(std::string(kServersKey) + SettingsStore::DeriveSettingsKey(root_ + "/"), name,
                         "2000");
        }
    }
    ~Installation() {
        Unload();
        // Every server this root ever ran, found by its executable, ended by its pid.
        for (const auto& e : processes_->Snapshot()) {
            if (e.ExePath.rfind(root_ + "/", 0) == 0) {
                ::kill(static_cast<pid_t>(e.Pid), SIGKILL);
            }
        }
        WaitUntil(
            [&] {
                processes_->Reap();
                return !AnyServerLeft();
            },
            1000);
        processes_->Reap();
        std::error_code ignored;
        fs::current_path(OriginalFolder(), ignored);
    }

    Principal& Launch() {
        // The servers start in the launcher's working directory and read conf/ from theirs: this
        // process stands for a launcher run in this root.
        fs::current_path(root_);
        scheduler_ = std::make_unique<controls::Scheduler>([this] { return clock_->TickMs(); });
        principal_ = std::make_unique<Principal>(platform_, *scheduler_, root_);
        RecordEntriesOf(principal_->log(), log);
        principal_->Load();
        return *principal_;
    }
    // The launcher leaves; the servers run on.
    void Unload() {
        principal_.reset();
        scheduler_.reset();
    }

    Principal& P() { return *principal_; }
    template <class T>
    T& Get(const char* name, int index = -1) {
        return principal_->Form().Get<T>(name, index);
    }
    void Autokill(int i, const char* timeout) {
        Get<controls::CheckBox>("chkAK", i).Value(1);
        Get<controls::TextBox>("TTO", i).Text(timeout);
    }

    // Runs the timers in real time until done() or the time is up.
    // Runs the loop as a front end does: due timers and the watched descriptors (a server's end).
    // Notes the longest step, which is how long a command would have waited.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto before = std::chrono::steady_clock::now();
            for (const controls::Scheduler::WatchEntry& watch : scheduler_->Watches()) {
                pollfd p{watch.waitable.Fd(), POLLIN, 0};
                if (::poll(&p, 1, 0) > 0) {
                    scheduler_->Ready(watch.waitable, controls::Readiness::Readable);
                }
            }
            scheduler_->RunDue();
            longestStepMs =
                std::max<int64_t>(longestStepMs, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::steady_clock::now() - before)
                                                     .count());
            if (done()) {
                return true;
            }
            // A fixed pace: waking on the watched descriptors instead moved the probes by a period
            // and made the resumed-server run 2 s longer.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    int64_t longestStepMs = 0;
    std::string ConsoleOf(int i) const {
        std::ifstream in(root_ + "/" + kNames[i] + ".console.log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool Logged(const std::string& text) const {
        return std::find(log.Texts.begin(), log.Texts.end(), text) != log.Texts.end();
    }
    bool Accepting(int i) { return principal_->supervision().ProbePort("127.0.0.1", ports[i]); }
    bool AnyServerLeft() {
        for (const auto& e : processes_->Snapshot()) {
            if (e.ExePath.rfind(root_ + "/", 0) == 0) {
                return true;
            }
        }
        return false;
    }
    std::optional<int> Nice(uint32_t pid) { return processes_->NiceValue(pid); }

    const std::string& Root() const { return root_; }
    std::array<uint16_t, 3> ports{};
    RecordingLog log;  // the status log's texts
    FakeRegistry registry;
    FakeDialogs dialogs;

  private:
    ServerRootFiles files_;  // declared first: removed after everything else has gone
    std::string root_;
    std::unique_ptr<platform::Processes> processes_;
    std::unique_ptr<platform::ConsoleWindows> consoles_;
    std::unique_ptr<platform::Network> network_;
    std::unique_ptr<platform::Clock> clock_;
    FakeAutostart autostart_;
    FakeEventLog eventLog_;
    FakeMemory memory_;
    platform::Platform platform_;
    std::unique_ptr<controls::Scheduler> scheduler_;
    std::unique_ptr<Principal> principal_;
};

class SupervisionIntegration : public ::testing::Test {
  protected:
    void SetUp() override { a = std::make_unique<Installation>("a"); }
    void TearDown() override { a.reset(); }
    std::unique_ptr<Installation> a;
};

TEST_F(SupervisionIntegration, StartsAllAndAnotherLauncherTakesThemOver) {
    Principal& p = a->Launch();
    a->Get<controls::Button>("bStart", 3).PerformClick();
    std::array<uint32_t, 3> pids{};
    for (int i = 0; i < 3; ++i) {
        pids[i] = p.supervision().Record(i).ProcessId;
        ASSERT_NE(pids[i], 0u) << kNames[i];
    }
    ASSERT_TRUE(a->RunUntil([&] { return a->Accepting(0) && a->Accepting(1) && a->Accepting(2); }, 10000));
    EXPECT_TRUE(fs::exists(a->Root() + "/map-server.console.log"));

    a->Unload();
    a->log.Clear();
    Principal& again = a->Launch();
    EXPECT_TRUE(a->Logged("Attention!, server components found in memory."));
    a->Get<controls::Button>("bStart", 3).PerformClick();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(again.supervision().Record(i).ProcessId, pids[i]) << kNames[i];
    }
    EXPECT_TRUE(a->Logged("[map-server] was found in memory!"));
    EXPECT_TRUE(a->Logged("Map Server under control [High Priority]"));
}

TEST_F(SupervisionIntegration, KilledMapServerIsRestarted) {
    Principal& p = a->Launch();
    a->Get<controls::Button>("bStart", 2).PerformClick();
    const uint32_t old = p.supervision().Record(2).ProcessId;
    ASSERT_TRUE(a->RunUntil([&] { return a->Accepting(2); }, 10000));
    ::kill(static_cast<pid_t>(old), SIGKILL);
    ASSERT_TRUE(a->RunUntil([&] { return a->Logged("Map Server crashed, restarting..."); }, 8000));
    EXPECT_EQ(a->Get<controls::Label>("lblErr").Caption().rfind("Map: ", 0), 0u);
    EXPECT_NE(p.supervision().Record(2).ProcessId, old);
    EXPECT_TRUE(a->RunUntil([&] { return a->Accepting(2); }, 10000));
}

TEST_F(SupervisionIntegration, FrozenServerIsKilledAndRestarted) {
    Principal& p = a->Launch();
    a->Autokill(0, "5");
    a->Get<controls::Button>("bStart", 0).PerformClick();
    ASSERT_TRUE(a->RunUntil([&] { return a->Logged("Listening Login Server"); }, 10000));
    ASSERT_EQ(p.supervision().Watcher(0).Status(), ComponentStatus::Running);
    const uint32_t frozen = p.supervision().Record(0).ProcessId;
    ::kill(static_cast<pid_t>(frozen), SIGUSR1);
    ASSERT_TRUE(a->RunUntil([&] { return a->Logged("Login server freeze!... waiting..."); }, 6000));
    ASSERT_TRUE(a->RunUntil([&] { return a->Logged("Shuting down Login..."); }, 12000));
    // Started again on the freeze's own path: no crash line.
    auto startedAgain = [&] {
        const uint32_t pid = p.supervision().Record(0).ProcessId;
        return pid != 0 && pid != frozen;
    };
    ASSERT_TRUE(a->RunUntil(startedAgain, 8000));
    EXPECT_FALSE(a->Logged("Login Server crashed, restarting..."));
    EXPECT_TRUE(a->RunUntil([&] { return a->Accepting(0); }, 10000));
}

TEST_F(SupervisionIntegration, ServerThatRecoversInsideTheTimeoutIsLeftRunning) {
    Principal& p = a->Launch();
    a->Autokill(0, "20");
    a->Get<controls::Button>("bStart", 0).PerformClick();
    ASSERT_TRUE(a->RunUntil([&] { return a->Logged("Listening Login Server"); }, 10000));
    const uint32_t pid = p.supervision().Record(0).ProcessId;
    ::kill(static_cast<pid_t>(pid), SIGUSR1);
    ASSERT_TRUE(a->RunUntil([&] { return a->Logged("Login server freeze!... waiting..."); }, 6000));
    EXPECT_EQ(p.supervision().Watcher(0).Status(), ComponentStatus::Alarm);
    ::kill(static_cast<pid_t>(pid), SIGUSR2);
    ASSERT_TRUE(a->RunUntil([&] { return a->Logged("Login server is back!"); }, 6000));
    EXPECT_EQ(p.supervision().Watcher(0).Status(), ComponentStatus::Running);
    EXPECT_EQ(p.supervision().Record(0).ProcessId, pid);
    EXPECT_FALSE(a->Logged("Shuting down Login..."));
}

TEST_F(SupervisionIntegration, PriorityIsReadBackFromTheSystem) {
    Principal& p = a->Launch();
    a->Get<controls::ComboBox>("Prior", 1).ListIndex(0);
    a->Get<controls::Button>("bStart", 1).PerformClick();
    const uint32_t pid = p.supervision().Record(1).ProcessId;
    EXPECT_EQ(a->Nice(pid), 19);
    a->Get<controls::ComboBox>("Prior", 1).ListIndex(1);
    EXPECT_EQ(a->Nice(pid), 10);
    EXPECT_TRUE(a->Logged("Char Server running with Low priority"));
    if (::geteuid() == 0) {
        a->Get<controls::ComboBox>("Prior", 1).ListIndex(4);
        EXPECT_EQ(a->Nice(pid), -10);
    }
    // every thread of the server carries it
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto parsed = platform::procfs::ParseStat(text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->Nice, *a->Nice(pid));
    }
}

TEST_F(SupervisionIntegration, TwoRootsWithTheSameServersKeepApart) {
    Installation b("b");
    Principal& pb = b.Launch();
    b.Get<controls::Button>("bStart", 3).PerformClick();
    const std::array<uint32_t, 3> others{pb.supervision().Record(0).ProcessId,
                                         pb.supervision().Record(1).ProcessId,
                                         pb.supervision().Record(2).ProcessId};
    ASSERT_TRUE(b.RunUntil([&] { return b.Accepting(0) && b.Accepting(1) && b.Accepting(2); }, 10000));

    Principal& pa = a->Launch();
    EXPECT_FALSE(a->Logged("Attention!, server components found in memory."));
    EXPECT_EQ(pa.supervision().FindProcessId("map-server"), 0u);
    a->Get<controls::Button>("bStart", 3).PerformClick();
    EXPECT_TRUE(a->Logged("Map Server Started [High Priority]"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(pa.supervision().Record(i).ProcessId, others[i]);
    }
    ASSERT_TRUE(a->RunUntil([&] { return a->Accepting(0) && a->Accepting(1) && a->Accepting(2); }, 10000));
    a->Get<controls::Button>("bStart", 4).PerformClick();
    EXPECT_TRUE(a->RunUntil([&] { return !a->AnyServerLeft(); }, 5000));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(::kill(static_cast<pid_t>(others[i]), 0), 0) << "the other root's " << kNames[i];
        EXPECT_TRUE(b.Accepting(i));
    }
}

TEST_F(SupervisionIntegration, ProbesListeningClosedAndSilentHighPorts) {
    Principal& p = a->Launch();
    auto listener = [](bool listen) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        if (listen) {
            ::listen(fd, 4);
        }
        return std::pair{fd, static_cast<int32_t>(ntohs(sa.sin_port))};
    };
    auto [open, openPort] = listener(true);
    auto [bound, boundPort] = listener(false);
    const int32_t closedPort = FreePort();
    auto openSockets = [] {
        size_t sockets = 0;
        for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            sockets += fs::read_symlink(fd.path(), ec).string().rfind("socket:", 0) == 0;
        }
        return sockets;
    };
    const size_t socketsBefore = openSockets();
    ASSERT_GT(openPort, 32767);
    EXPECT_TRUE(p.supervision().ProbePort("127.0.0.1", openPort));
    EXPECT_TRUE(p.supervision().ProbePort(" localhost ", openPort));
    EXPECT_FALSE(p.supervision().ProbePort("127.0.0.1", boundPort));
    EXPECT_FALSE(p.supervision().ProbePort("127.0.0.1", closedPort));
    EXPECT_FALSE(p.supervision().ProbePort("127.0.0.1", openPort + 65536));
    EXPECT_EQ(openSockets(), socketsBefore) << "a probe left its socket open";
    ::close(open);
    ::close(bound);
}

// A stopped server lets the kernel complete the handshakes of its backlog without accepting:
// only the acceptance counts, so the freeze is seen at the first probe after the stop.
TEST_F(SupervisionIntegration, SigstoppedServerIsKilledWithinTheBoundAndTheLoopNeverStalls) {
    Principal& p = a->Launch();
    a->Autokill(0, "5");
    a->Get<controls::Button>("bStart", 0).PerformClick();
    ASSERT_TRUE(a->RunUntil([&] { return a->Logged("Listening Login Server"); }, 10000));
    const uint32_t frozen = p.supervision().Record(0).ProcessId;
    a->longestStepMs = 0;
    const auto stopped = std::chrono::steady_clock::now();
    auto since = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     stopped)
            .count();
    };
    ::kill(static_cast<pid_t>(frozen), SIGSTOP);
    // Bounds: one probe interval (2 s here) + 2 s for the freeze line; timeout + interval for the
    // kill, the timeout counting from the probe that found it silent; some slack for a loaded machine.
    ASSERT_TRUE(a->RunUntil([&] { return a->Logged("Login server freeze!... waiting..."); }, 6000));
    EXPECT_LE(since(), 4000 + 1000);
    ASSERT_TRUE(a->RunUntil([&] { return a->Logged("Shuting down Login..."); }, 12000));
    EXPECT_LE(since(), 5000 + 2000 + 1500);
    // A stopped process never acts on SIGTERM: the hard kill after the short grace.
    auto startedAgain = [&] {
        const uint32_t pid = p.supervision().Record(0).ProcessId;
        return pid != 0 && pid != frozen;
    };
    ASSERT_TRUE(a->RunUntil(startedAgain, 6000));
    EXPECT_TRUE(a->Logged("Login Server did not end within 2 s, killed"));
    EXPECT_FALSE(a->Logged("Login Server crashed, restarting..."));
    EXPECT_TRUE(a->RunUntil([&] { return a->Accepting(0); }, 10000));
    EXPECT_LT(a->longestStepMs, 100) << "a command would have waited this long";
}

// While the stopped server's one probe connection waits, later probes watch it: the server that
// goes on sees one launcher connection, and its flood guard bans nobody.
TEST_F(SupervisionIntegration, ResumedServerSeesNoBurstOfProbes) {
    Principal& p = a->Launch();
    a->Autokill(1, "60");
    a->Get<controls::Button>("bStart", 1).PerformClick();
    ASSERT_TRUE(a->RunUntil([&] { return a->Logged("Listening Char Server"); }, 12000));
    const uint32_t pid = p.supervision().Record(1).ProcessId;
    ::kill(static_cast<pid_t>(pid), SIGSTOP);
    ASSERT_TRUE(a->RunUntil([&] { return a->Logged("Char server freeze!... waiting..."); }, 6000));
    a->RunUntil([] { return false; }, 8000);  // four more countdown probes
    ::kill(static_cast<pid_t>(pid), SIGCONT);
    ASSERT_TRUE(a->RunUntil([&] { return a->Logged("Char server is back!"); }, 6000));
    a->RunUntil([] { return false; }, 500);
    EXPECT_EQ(a->ConsoleOf(1).find("connect_check"), std::string::npos) << a->ConsoleOf(1);
    EXPECT_EQ(p.supervision().Record(1).ProcessId, pid);
    EXPECT_TRUE(a->Accepting(1));
}

TEST_F(SupervisionIntegration, StopAllLetsTheServersSave) {
    a->Launch();
    a->Get<controls::Button>("bStart", 3).PerformClick();
    ASSERT_TRUE(a->RunUntil([&] { return a->Accepting(0) && a->Accepting(1) && a->Accepting(2); }, 10000));
    a->Get<controls::Button>("bStart", 4).PerformClick();
    ASSERT_TRUE(a->RunUntil([&] { return !a->AnyServerLeft(); }, 5000));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(a->ConsoleOf(i).find("saved"), std::string::npos) << kNames[i];
    }
    EXPECT_FALSE(a->Logged("Map Server did not end within 15 s, killed"));
}

// A server whose port another program holds ends at once, again and again: after three such ends
// the restarts wait, and the log says why.
TEST_F(SupervisionIntegration, ServerThatCannotListenIsRetriedLaterWithItsReason) {
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(a->ports[2]);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(holder, 4), 0);
    Principal& p = a->Launch();
    a->Get<controls::Button>("bStart", 2).PerformClick();
    const auto retryLine = [&]() -> std::string {
        for (const auto& line : a->log.Texts) {
            if (line.rfind("Map Server ended within 60 s of its start 3 times in a row", 0) == 0) {
                return line;
            }
        }
        return {};
    };
    ASSERT_TRUE(a->RunUntil([&] { return !retryLine().empty(); }, 20000));
    EXPECT_NE(retryLine().find("bind failed"), std::string::npos) << retryLine();
    EXPECT_NE(retryLine().find("next try at"), std::string::npos) << retryLine();
    EXPECT_EQ(p.supervision().Watcher(2).Phase(), WatchPhase::WaitingToRetry);
    EXPECT_FALSE(a->Logged("Listening Map Server"));
    a->Get<controls::Button>("bStart", 2).PerformClick();  // Stop ends the loop
    EXPECT_EQ(p.supervision().Watcher(2).Phase(), WatchPhase::Stopped);
    ::close(holder);
}

// The end of a server this launcher did not start is seen when it happens, not at the next 5 s tick.
TEST_F(SupervisionIntegration, TakenOverServerThatDiesIsRestartedAtOnce) {
    a->Launch();
    a->Get<controls::Button>("bStart", 2).PerformClick();
    ASSERT_TRUE(a->RunUntil([&] { return a->Accepting(2); }, 10000));
    a->Unload();
    Principal& p = a->Launch();
    a->Get<controls::Button>("bStart", 2).PerformClick();
    ASSERT_TRUE(a->Logged("[map-server] was found in memory!"));
    const uint32_t old = p.supervision().Record(2).ProcessId;
    a->RunUntil([] { return false; }, 300);
    ::kill(static_cast<pid_t>(old), SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(a->RunUntil([&] { return a->Logged("Map Server crashed, restarting..."); }, 8000));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed)
                  .count(),
              1000);
    EXPECT_NE(p.supervision().Record(2).ProcessId, old);
}

}  // namespace
}  // namespace tamix::testing
#else
#include <gtest/gtest.h>

TEST(SupervisionIntegration, NeedsTheStandInServer) {
    GTEST_SKIP() << "tools/stand-in-server is not built";
}
#endif  // TAMIX_STANDIN_BIN
