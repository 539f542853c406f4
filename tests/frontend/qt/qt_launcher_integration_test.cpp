// The real tamix-launcher with its Qt window (offscreen), ended by a signal as a service manager or
// Ctrl+C in its terminal would.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <tuple>

#include "core/settings_store.h"
#include "support/child_process.h"
#include "support/read_file.h"
#include "support/server_root_files.h"
#include "support/wait_until.h"

#if defined(TAMIX_LAUNCHER_BIN) && defined(TAMIX_STANDIN_BIN) && defined(TAMIX_QT_MODULE)

namespace tamix {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::ReadAll;

constexpr int kWaitMs = 20000;

// base/config holds Qt's own files beside the hive; the window comes from its module beside the
// launcher.
class QtLauncherSignalTest : public ::testing::TestWithParam<int> {
  protected:
    // What still runs from the root is killed by pid before its folder goes.
    testing::ServerRootFiles files_{{.prefix = "tamix-qt-it",
                                     .launcher = TAMIX_LAUNCHER_BIN,
                                     .standIn = TAMIX_STANDIN_BIN,
                                     .qtModule = TAMIX_QT_MODULE,
                                     .serverName = "QtSignal",
                                     .runtimeFolder = true}};
    const fs::path base_ = files_.Base(), root_ = files_.Root();
    void TearDown() override {
        launcher_.reset();  // kills it by pid if it still runs
    }
    std::string KeyLine() const {
        return "[HKEY_LOCAL_MACHINE\\Software\\Tamix\\Servers\\" +
               SettingsStore::DeriveSettingsKey(root_.string() + "/") + "]\n";
    }
    void StartLauncher() {
        ChildProcess::Options options;
        options.env = {{"TAMIX_REGISTRY", files_.Hive().string()},
                       {"XDG_CONFIG_HOME", (base_ / "config").string()},
                       {"XDG_RUNTIME_DIR", (base_ / "run").string()},
                       {"QT_QPA_PLATFORM", "offscreen"},
                       // Only tells the launcher a display exists; the offscreen platform never opens it.
                       {"DISPLAY", ":tamix-offscreen"}};
        options.unsetEnv = {"WAYLAND_DISPLAY"};
        // In the root, as operators run it: the launcher starts its servers in its own working
        // directory, and the servers read conf/ from theirs.
        options.workingFolder = root_.string();
        launcher_ = std::make_unique<ChildProcess>((root_ / "tamix-launcher").string(), options);
    }
    // Waits until `count` processes run from the root (the launcher and its servers).
    ::testing::AssertionResult WaitForProcesses(size_t count) {
        return testing::WaitUntil(
            [&] { return testing::ProcessesRunningFrom(root_.string()).size() == count; }, kWaitMs,
            std::to_string(count) + " processes running from the root");
    }
    std::unique_ptr<ChildProcess> launcher_;
};

TEST_P(QtLauncherSignalTest, StopsTheHeldServersSavesTheSettingsAndEndsWithZero) {
    files_.PresetSettings({{"LoginAutoStart", "1"},
                           {"CharAutoStart", "1"},
                           {"MapAutoStart", "1"},
                           {"WriteLog", "1"},
                           {"WriteMode", "0"}});
    StartLauncher();
    ASSERT_TRUE(WaitForProcesses(4)) << launcher_->Err();  // the launcher and three servers
    const std::vector<pid_t> running = testing::ProcessesRunningFrom(root_.string());

    launcher_->Signal(GetParam());
    ASSERT_EQ(launcher_->Wait(kWaitMs), std::optional<int>(0)) << launcher_->Err();
    EXPECT_EQ(launcher_->Out(), "") << "ran in console mode, not with the window";

    for (pid_t pid : running) {
        EXPECT_NE(::kill(pid, 0), 0) << "process " << pid << " still runs";
    }
    EXPECT_TRUE(testing::ProcessesRunningFrom(root_.string()).empty());
    const std::string log = files_.LogFile();
    for (const char* line :
         {": Login Server Stopped!\n", ": Char Server Stopped!\n", ": Map Server Stopped!\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    }
    // Written by the save at the close only: the preset hive had no timeouts.
    const std::string hive = ReadAll(files_.Hive());
    EXPECT_NE(hive.find(KeyLine()), std::string::npos) << hive;
    EXPECT_NE(hive.find("\"LoginTimeout\"=\"20\"\n"), std::string::npos) << hive;
    EXPECT_NE(hive.find("\"MapAutoStart\"=\"1\"\n"), std::string::npos) << hive;
}

// A start-up box waits for someone at the screen; a service manager's or a session's end must not
// wait with it. The box goes as if answered, and the launcher ends as that box says.
TEST_P(QtLauncherSignalTest, EndsDuringAStartUpBox) {
    fs::remove(root_ / "conf" / "map_athena.conf");
    StartLauncher();
    // The file's error comes just before the box shows.
    ASSERT_TRUE(launcher_->WaitForErr("conf/map_athena.conf: No such file or directory\n", kWaitMs))
        << launcher_->Err();
    launcher_->Signal(GetParam());
    EXPECT_EQ(launcher_->Wait(5000), std::optional<int>(1)) << launcher_->Err();
    EXPECT_EQ(launcher_->Out(), "") << "ran in console mode, not with the window";
}

using QtLauncherCtlTest = QtLauncherSignalTest;

struct CtlRun {
    int status = -1;
    std::string out, err;
};

// The window's launcher answers ctl from its own event loop; the message boxes of those commands
// go into the answers, not into a dialog that would wait for someone at the screen.
TEST_F(QtLauncherCtlTest, TheWindowAnswersCtlWithoutADialog) {
    StartLauncher();
    const auto ctl = [this](std::vector<std::string> words) {
        words.insert(words.begin(), {"ctl", "--root", root_.string()});
        ChildProcess::Options options;
        options.args = std::move(words);
        options.env = {{"XDG_RUNTIME_DIR", (base_ / "run").string()}};
        ChildProcess client((root_ / "tamix-launcher").string(), options);
        CtlRun run;
        run.status = client.Wait(kWaitMs).value_or(-1);
        run.out = client.Out();
        run.err = client.Err();
        return run;
    };
    CtlRun status;
    testing::WaitUntil(
        [&] {
            status = ctl({"status"});
            return status.status == 0;
        },
        10000);
    ASSERT_EQ(status.status, 0) << status.err << launcher_->Err();
    EXPECT_EQ(status.out.rfind("Login: Stopped, pid 0", 0), 0u) << status.out;

    ASSERT_EQ(ctl({"start", "login"}).status, 0);
    ASSERT_TRUE(WaitForProcesses(2));
    const CtlRun close = ctl({"close"});
    EXPECT_EQ(close.status, 1);
    EXPECT_EQ(close.err, "warning: Please, stop servers before close this application\n");
    const CtlRun unload = ctl({"unload"});
    EXPECT_EQ(unload.status, 0) << unload.err;
    ASSERT_EQ(launcher_->Wait(kWaitMs), std::optional<int>(0)) << launcher_->Err();
    EXPECT_EQ(testing::ProcessesRunningFrom(root_.string()).size(), 1u);  // the login server runs on
}

// A server that does not act on SIGTERM (stopped, as a hung one) holds the window's end for its
// grace, not the window's loop: ctl is answered meanwhile, and the end comes after the hard kill.
TEST_F(QtLauncherCtlTest, TheEndWaitsForAHungServerWhileCtlIsAnswered) {
    files_.PresetSettings({{"LoginAutoStart", "1"}, {"StopGraceTime", "3"}});
    StartLauncher();
    ASSERT_TRUE(WaitForProcesses(2)) << launcher_->Err();
    pid_t login = 0;
    for (pid_t pid : testing::ProcessesRunningFrom(root_.string())) {
        if (pid != launcher_->Pid()) {
            login = pid;
        }
    }
    ASSERT_NE(login, 0);
    ASSERT_EQ(::kill(login, SIGSTOP), 0);
    const auto ctlStatus = [this] {
        ChildProcess::Options options;
        options.args = {"ctl", "--root", root_.string(), "status"};
        options.env = {{"XDG_RUNTIME_DIR", (base_ / "run").string()}};
        ChildProcess client((root_ / "tamix-launcher").string(), options);
        const auto started = std::chrono::steady_clock::now();
        const int status = client.Wait(kWaitMs).value_or(-1);
        const auto tookMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                .count();
        return std::make_tuple(status, client.Out(), tookMs);
    };
    ASSERT_TRUE(testing::WaitUntil([&] { return std::get<0>(ctlStatus()) == 0; }, 10000));
    launcher_->Signal(SIGTERM);
    const auto [status, out, tookMs] = ctlStatus();
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("Login: Stopping"), std::string::npos) << out;
    EXPECT_LT(tookMs, 1000);
    EXPECT_FALSE(launcher_->Wait(500).has_value()) << "it waits for the hard kill";
    ASSERT_EQ(launcher_->Wait(kWaitMs), std::optional<int>(0)) << launcher_->Err();
    EXPECT_NE(::kill(login, 0), 0) << "the hung server was killed";
}

INSTANTIATE_TEST_SUITE_P(Signals, QtLauncherSignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& tested) {
                             return std::string(tested.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

}  // namespace
}  // namespace tamix

#endif
