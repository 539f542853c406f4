// A stop that waits for a hung server (SIGSTOPped, so SIGTERM does nothing until the hard kill) must
// not hold up the launcher: `ctl status` answers at once all through the stop's grace, in the
// upgrade, in the restart of all servers after a map crash and in the end on SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/console_launcher_root.h"
#include "support/read_file.h"

#if defined(TAMIX_LAUNCHER_BIN) && defined(TAMIX_STANDIN_BIN)

namespace tamix::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWaitMs = 15000;
constexpr int kGraceS = 4;  // StopGraceTime: short, so that each test stays short
constexpr int kLogin = 0, kChar = 1, kMap = 2;
const char* const kExe[3] = {"login-server", "char-server", "map-server"};
const char* const kPrefix[3] = {"Login", "Char", "Map"};
const char* const kWord[3] = {"login", "char", "map"};

struct ServerStatus {
    std::string word;
    unsigned pid = 0;
    std::string since;  // --json only
};

struct StatusAnswer {
    int exit = -1;
    int64_t ms = 0;  // the whole call, as an operator's script waits for it
    std::array<ServerStatus, 3> servers;
    std::string text;
};

// The state letter of /proc/PID/stat ('T' stopped, 'Z' zombie); 0 when there is no such process.
char ProcessState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '\0' : stat[close + 2];
}

bool Ended(pid_t pid) {
    const char state = ProcessState(pid);
    return state == '\0' || state == 'Z';
}

bool PollUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A root with the stand-ins as its servers and base/run as the runtime folder of the launcher's
// control socket. Every server pid the test saw is ended in the teardown, the stopped ones too.
class StalledStop : public ::testing::Test {
  protected:
    void TearDown() override {
        launcher_.reset();  // killed first: it must not start them again
        for (pid_t pid : ProcessesRunningFrom(root_.Root().string())) {
            seen_.insert(pid);
        }
        const std::string prefix = root_.Root().string() + "/";
        for (pid_t pid : seen_) {
            std::error_code error;
            const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
            if (!error && exe.string().rfind(prefix, 0) == 0) {  // still ours, not a reused pid
                ::kill(pid, SIGCONT);
                ::kill(pid, SIGKILL);
            }
        }
        EXPECT_TRUE(PollUntil([this] { return ProcessesRunningFrom(root_.Root().string()).empty(); }, 5000));
    }

    void Start(std::vector<std::pair<std::string, std::string>> settings) {
        settings.emplace_back("StopGraceTime", std::to_string(kGraceS));
        root_.PresetSettings(settings);
        socket_ = root_.Runtime() / "tamix-launcher" / (root_.SettingsKey() + ".sock");
        launcher_ = root_.Start();
        ASSERT_TRUE(launcher_->WaitForOut("Launcher Ready!\n", kWaitMs)) << launcher_->Err();
        ASSERT_TRUE(PollUntil([this] { return fs::exists(socket_); }, kWaitMs)) << launcher_->Out();
    }

    // All three started, their pids noted.
    std::array<unsigned, 3> StartAll() {
        launcher_->Write("start all\n");
        EXPECT_TRUE(launcher_->WaitForOut("Map Server Started [High Priority]\n", kWaitMs))
            << launcher_->Out();
        return AllHeld();
    }

    // Waits until `ctl status` shows all three held by a live process (the map's start-up delay of
    // 10 s before "Running" is not waited for); their pids, zeros where that did not come.
    std::array<unsigned, 3> AllHeld() {
        StatusAnswer last;
        const bool held = PollUntil(
            [&] {
                last = Status();
                for (const ServerStatus& server : last.servers) {
                    if ((server.word != "Starting" && server.word != "Started" && server.word != "Running") ||
                        server.pid == 0 || Ended(static_cast<pid_t>(server.pid))) {
                        return false;
                    }
                }
                return true;
            },
            kWaitMs);
        EXPECT_TRUE(held) << last.text << launcher_->Out();
        if (!held) {
            return {};
        }
        return {last.servers[0].pid, last.servers[1].pid, last.servers[2].pid};
    }

    ChildProcess::Options CtlOptions(std::vector<std::string> words) const {
        words.insert(words.begin(), {"ctl", "--root", root_.Root().string()});
        ChildProcess::Options options;
        options.args = std::move(words);
        options.env = {{"TAMIX_REGISTRY", root_.Hive().string()},
                       {"XDG_CONFIG_HOME", (root_.Base() / "config").string()},
                       {"XDG_RUNTIME_DIR", root_.Runtime().string()}};
        options.workingFolder = root_.Base().string();
        return options;
    }

    // `ctl status` or `ctl status --json`, parsed, its wall time measured.
    StatusAnswer Status(bool json = false) {
        StatusAnswer answer;
        const auto begun = Clock::now();
        ChildProcess ctl(root_.Launcher().string(),
                         CtlOptions(json ? std::vector<std::string>{"status", "--json"}
                                         : std::vector<std::string>{"status"}));
        answer.exit = ctl.Wait(kWaitMs).value_or(-1);
        answer.ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begun).count();
        answer.text = ctl.Out() + ctl.Err();
        const std::string out = ctl.Out();
        for (int i = 0; i < 3; ++i) {
            std::smatch match;
            ServerStatus& server = answer.servers[static_cast<size_t>(i)];
            if (json) {
                const std::regex entry(
                    std::string("\\{\"name\":\"") + kWord[i] +
                    "\",\"status\":\"([^\"]*)\",\"pid\":([0-9]+),\"priority\":(?:\"[^\"]*\"|null)"
                    ",\"since\":\"([^\"]*)\"(?:,\"next_try\":\"[^\"]*\")?\\}");
                if (std::regex_search(out, match, entry)) {
                    server = {match[1], static_cast<unsigned>(std::stoul(match[2])), match[3]};
                }
            } else {
                // The word, then the time of the next try for one waiting to retry.
                const std::regex line(
                    std::string("(?:^|\n)") + kPrefix[i] +
                    ": ([A-Za-z ]+?)(?: \\(next try at [^)]*\\))?, pid ([0-9]+), priority [^\n]+\n");
                if (std::regex_search(out, match, line)) {
                    server = {match[1], static_cast<unsigned>(std::stoul(match[2])), ""};
                }
            }
            if (server.pid != 0) {
                seen_.insert(static_cast<pid_t>(server.pid));
            }
        }
        return answer;
    }

    // Samples `ctl status`, `ctl status --json` and `ctl status` again until `graceEnds` while the
    // stop of `stalled` (pid `pid`, SIGSTOPped) waits; each call must answer within a second. The
    // number of samples taken.
    int SampleDuringTheGrace(int stalled, pid_t pid, Clock::time_point graceEnds) {
        const std::string stoppedLine = std::string(": ") + kPrefix[stalled] + " Server Stopped!\n";
        const std::regex since("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}");
        int samples = 0;
        while (Clock::now() + std::chrono::milliseconds(600) < graceEnds) {
            const StatusAnswer before = Status();
            const StatusAnswer json = Status(true);
            const StatusAnswer after = Status();
            const bool inGrace = Clock::now() < graceEnds;
            for (const StatusAnswer* answer : {&before, &json, &after}) {
                EXPECT_EQ(answer->exit, 0) << answer->text;
                EXPECT_LT(answer->ms, 1000) << "ctl status took " << answer->ms << " ms\n" << answer->text;
                slowestMs_ = std::max(slowestMs_, answer->ms);
                ++calls_;
            }
            if (!inGrace) {
                break;  // the hard kill may have come meanwhile
            }
            ++samples;
            for (const StatusAnswer* answer : {&before, &json, &after}) {
                EXPECT_EQ(answer->servers[static_cast<size_t>(stalled)].word, "Stopping") << answer->text;
            }
            EXPECT_EQ(ProcessState(pid), 'T') << "the stalled server ends only with the hard kill";
            EXPECT_EQ(CountOf(launcher_->Out(), stoppedLine), 0u) << "logged while it still runs\n"
                                                                  << launcher_->Out();
            for (size_t i = 0; i < 3; ++i) {
                // A server that changed between the two text answers may show either word.
                if (before.servers[i].word == after.servers[i].word) {
                    EXPECT_EQ(json.servers[i].word, before.servers[i].word) << kWord[i] << "\n" << json.text;
                }
                EXPECT_TRUE(std::regex_match(json.servers[i].since, since)) << json.text;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // spread over the grace
        }
        return samples;
    }

    // SIGSTOP, as a hung server; back once the kernel says it is stopped.
    void Hang(pid_t pid) {
        ASSERT_GT(pid, 0);  // never 0: that would stop the test's own process group
        seen_.insert(pid);
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        ASSERT_TRUE(PollUntil([pid] { return ProcessState(pid) == 'T'; }, kWaitMs));
    }

    // After the grace: the hard kill of `stalled`, and only then its "Stopped!" line, logged once
    // the process had ended. Where that line stands in the output.
    size_t ExpectTheHardKill(int stalled, pid_t pid) {
        const std::string killed = std::string(": ") + kPrefix[stalled] + " Server did not end within " +
                                   std::to_string(kGraceS) + " s, killed\n";
        const std::string stopped = std::string(": ") + kPrefix[stalled] + " Server Stopped!\n";
        EXPECT_TRUE(launcher_->WaitForOut(stopped, kWaitMs)) << launcher_->Out();
        EXPECT_TRUE(Ended(pid)) << "logged as stopped while it runs";
        const std::string out = launcher_->Out();
        const size_t killedAt = out.find(killed);
        const size_t stoppedAt = out.find(stopped);
        EXPECT_NE(killedAt, std::string::npos) << out;
        EXPECT_LT(killedAt, stoppedAt) << out;
        return stoppedAt;
    }

    void ReportCalls() {
        RecordProperty("ctl_status_calls", calls_);
        RecordProperty("slowest_ctl_status_ms", std::to_string(slowestMs_));
    }

    ConsoleLauncherRoot root_{{.prefix = "tamix-stall",
                               .launcher = TAMIX_LAUNCHER_BIN,
                               .standIn = TAMIX_STANDIN_BIN,
                               .serverName = "Stalled Stop",
                               .runtimeFolder = true}};
    fs::path socket_;
    std::unique_ptr<ChildProcess> launcher_;
    std::set<pid_t> seen_;
    int calls_ = 0;
    int64_t slowestMs_ = 0;
};

TEST_F(StalledStop, TheUpgradeWaitsForAHungServerWhileCtlStatusAnswers) {
    // New builds: the stand-in with a marker appended (an executable runs the same with bytes after
    // its end).
    const std::string standIn = ReadAll(TAMIX_STANDIN_BIN);
    fs::create_directories(root_.Base() / "new");
    std::vector<std::pair<std::string, std::string>> settings;
    for (int i = 0; i < 3; ++i) {
        const fs::path from = root_.Base() / "new" / kExe[i];
        std::ofstream(from, std::ios::binary) << standIn << "\nnew build of " << kExe[i] << "\n";
        fs::permissions(from, fs::perms(0755), fs::perm_options::replace);
        settings.emplace_back(std::string(kPrefix[i]) + "From", from.string());
    }
    ASSERT_NO_FATAL_FAILURE(Start(settings));
    const std::array<unsigned, 3> before = StartAll();
    ASSERT_NE(before[kChar], 0u);
    const pid_t hung = static_cast<pid_t>(before[kChar]);
    ASSERT_NO_FATAL_FAILURE(Hang(hung));

    launcher_->Write("upgrade\n");
    ASSERT_TRUE(launcher_->WaitForErr("(answer yes or no)\n", kWaitMs)) << launcher_->Err();
    const auto asked = Clock::now();  // SIGTERM comes after this, so the hard kill not before the grace
    launcher_->Write("y\n");
    ASSERT_TRUE(launcher_->WaitForOut(": Stopping Char Server...\n", kWaitMs)) << launcher_->Out();
    EXPECT_GE(SampleDuringTheGrace(kChar, hung, asked + std::chrono::seconds(kGraceS)), 3);

    const size_t stoppedAt = ExpectTheHardKill(kChar, hung);
    ASSERT_TRUE(launcher_->WaitForOut(": Upgrade complete!\n", kWaitMs)) << launcher_->Out();
    ASSERT_TRUE(WaitForCount(*launcher_, "Char Server Started [", 2, kWaitMs)) << launcher_->Out();
    const std::string out = launcher_->Out();
    EXPECT_LT(stoppedAt, out.find(": Upgrade complete!\n")) << "the copy waits for the stop";
    EXPECT_LT(out.find(": Upgrade complete!\n"), out.find(": Starting Char Server...\n")) << out;

    const std::array<unsigned, 3> after = AllHeld();
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(after[i], before[i]) << kExe[i];
        EXPECT_EQ(ReadAll(root_.Root() / kExe[i]), ReadAll(root_.Base() / "new" / kExe[i])) << kExe[i];
    }
    ReportCalls();
    launcher_->Write("stop all\nclose\n");
    EXPECT_EQ(launcher_->Wait(kWaitMs), std::optional<int>(0)) << launcher_->Err();
}

TEST_F(StalledStop, RestartAllWithTheMapWaitsForAHungCharServerWhileCtlStatusAnswers) {
    ASSERT_NO_FATAL_FAILURE(Start({{"MapFullAutokill", "1"}}));  // chkAK(3)
    const std::array<unsigned, 3> before = StartAll();
    ASSERT_NE(before[kMap], 0u);
    // The restart of all acts on the servers whose console window the watchdog has seen, on its
    // first tick 5 s after their start; the map's start-up delay of 10 s is well past that.
    ASSERT_TRUE(launcher_->WaitForOut(": Listening Map Server\n", kWaitMs)) << launcher_->Out();
    const pid_t hung = static_cast<pid_t>(before[kChar]);
    ASSERT_NO_FATAL_FAILURE(Hang(hung));

    const auto crashed = Clock::now();
    ASSERT_EQ(::kill(static_cast<pid_t>(before[kMap]), SIGKILL), 0);
    ASSERT_TRUE(launcher_->WaitForOut(": Map Server Autokill: Closing Components...\n", kWaitMs))
        << launcher_->Out();
    EXPECT_GE(SampleDuringTheGrace(kChar, hung, crashed + std::chrono::seconds(kGraceS)), 3);

    ExpectTheHardKill(kChar, hung);
    ASSERT_TRUE(WaitForCount(*launcher_, "Char Server Started [", 2, kWaitMs)) << launcher_->Out();
    const std::array<unsigned, 3> after = AllHeld();
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(after[i], before[i]) << kExe[i];
    }
    EXPECT_NE(launcher_->Out().find(": Map Server crashed, restarting...\n"), std::string::npos);
    EXPECT_EQ(ProcessesRunningFrom(root_.Root().string()).size(), 4u) << "the launcher and one of each";
    ReportCalls();
    launcher_->Write("stop all\nclose\n");
    EXPECT_EQ(launcher_->Wait(kWaitMs), std::optional<int>(0)) << launcher_->Err();
}

TEST_F(StalledStop, TheEndOnSigtermWaitsForAHungServerWhileCtlStatusAnswers) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    const std::array<unsigned, 3> before = StartAll();
    const pid_t hung = static_cast<pid_t>(before[kChar]);
    ASSERT_NO_FATAL_FAILURE(Hang(hung));

    const auto asked = Clock::now();
    launcher_->Signal(SIGTERM);
    ASSERT_TRUE(launcher_->WaitForOut(": Map Server Stopped!\n", kWaitMs)) << launcher_->Out();
    EXPECT_GE(SampleDuringTheGrace(kChar, hung, asked + std::chrono::seconds(kGraceS)), 3);
    EXPECT_FALSE(launcher_->Wait(0).has_value()) << "ended before the hung server did";

    ExpectTheHardKill(kChar, hung);
    EXPECT_EQ(launcher_->Wait(kWaitMs), std::optional<int>(0)) << launcher_->Err();
    EXPECT_TRUE(PollUntil([this] { return ProcessesRunningFrom(root_.Root().string()).empty(); }, kWaitMs));
    EXPECT_FALSE(fs::exists(socket_));
    ReportCalls();
}

// The close typed after a stop: it waits for the stop's end as well.
TEST_F(StalledStop, CloseAfterStopAllWaitsForAHungServerWhileCtlStatusAnswers) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    const std::array<unsigned, 3> before = StartAll();
    const pid_t hung = static_cast<pid_t>(before[kChar]);
    ASSERT_NO_FATAL_FAILURE(Hang(hung));

    const auto asked = Clock::now();
    launcher_->Write("stop all\n");
    ASSERT_TRUE(launcher_->WaitForOut(": Map Server Stopped!\n", kWaitMs)) << launcher_->Out();
    launcher_->Write("close\n");
    EXPECT_GE(SampleDuringTheGrace(kChar, hung, asked + std::chrono::seconds(kGraceS)), 3);
    EXPECT_FALSE(launcher_->Wait(0).has_value()) << "ended before the hung server did";
    EXPECT_EQ(launcher_->Err().find("Please, stop servers before close"), std::string::npos)
        << launcher_->Err();

    ExpectTheHardKill(kChar, hung);
    EXPECT_EQ(launcher_->Wait(kWaitMs), std::optional<int>(0)) << launcher_->Err();
    EXPECT_TRUE(PollUntil([this] { return ProcessesRunningFrom(root_.Root().string()).empty(); }, kWaitMs));
    ReportCalls();
}

}  // namespace
}  // namespace tamix::testing

#endif
