// `tamix-launcher ctl` against a real console launcher in a temporary server root: the answers and
// exit statuses an operator's script sees.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "control/control_paths.h"
#include "control/ctl_client.h"
#include "support/child_process.h"
#include "support/server_root_files.h"
#include "support/wait_until.h"

#ifdef TAMIX_LAUNCHER_BIN

namespace tamix {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;

// Limit in milliseconds for waits that are expected to succeed, such as start-up, output and exit.
// The short Wait(200) and Wait(300) calls below work the other way round: they pass when the time
// runs out with the launcher still running.
constexpr int kWaitMs = 15000;

// What one ctl call left behind. The status stays -1 when ctl did not end in time, which no
// expected exit status (0, 1 or 2) can be mistaken for.
struct CtlRun {
    int status = -1;
    std::string out, err;
};

// base/run is the runtime folder that holds the control sockets.
class CtlTest : public ::testing::Test {
  protected:
    // What still runs from the root is killed by pid before its folder goes.
    testing::ServerRootFiles files_{{.prefix = "tamix-ctl",
                                     .launcher = TAMIX_LAUNCHER_BIN,
                                     .serverName = "Ctl Test",
                                     .battleConf = false,
                                     .runtimeFolder = true}};
    // Both are initialised from files_, so they must stay declared after it: members are
    // constructed in the order of their declaration.
    const fs::path base_ = files_.Base(), root_ = files_.Root();
    void SetUp() override {
#ifdef TAMIX_STANDIN_BIN
        files_.AddStandIns(TAMIX_STANDIN_BIN);
#endif
    }

    // Environment for both the launcher and ctl. The registry and the configuration folder lie
    // under base_, so a run keeps to its own settings, and launcher and client must get the same
    // runtime folder to meet at the same socket.
    ChildProcess::Options Options(std::vector<std::string> args, bool runtime = true) const {
        ChildProcess::Options options;
        options.args = std::move(args);
        options.env = {{"TAMIX_REGISTRY", (base_ / "config/registry.reg").string()},
                       {"XDG_CONFIG_HOME", (base_ / "config").string()}};
        if (runtime) {
            options.env.emplace_back("XDG_RUNTIME_DIR", (base_ / "run").string());
        }
        options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
        // Leaving the variable out of env is not enough, since the child could still inherit the
        // one the tests themselves were started with.
        if (!runtime) {
            options.unsetEnv.push_back("XDG_RUNTIME_DIR");
        }
        options.workingFolder = root_.string();
        return options;
    }
    // The console launcher of the root, once its control socket is there.
    std::unique_ptr<ChildProcess> StartLauncher() {
        auto launcher =
            std::make_unique<ChildProcess>((root_ / "tamix-launcher").string(), Options({"--console"}));
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this method
        // has to return the launcher. The socket is waited for separately, so the ready line alone
        // is not taken as proof that ctl can connect.
        EXPECT_TRUE(launcher->WaitForOut("Launcher Ready!\n", kWaitMs)) << launcher->Err();
        const fs::path socket = SocketPath();
        EXPECT_TRUE(testing::WaitUntil([&] { return fs::exists(socket); }, 5000, socket.string()))
            << launcher->Out() << launcher->Err();
        return launcher;
    }
    // The file name is the root's settings key, so launchers of different roots can share one
    // runtime folder without sharing a socket.
    fs::path SocketPath() const {
        return base_ / "run/tamix-launcher" / (files_.SettingsKey() + ".sock");
    }
    // `tamix-launcher ctl WORDS...` run from elsewhere, as a script would, naming the root.
    CtlRun Ctl(std::vector<std::string> words) const {
        // The words go in front, so Ctl({"get", "SName"}) runs "ctl --root ROOT get SName". With
        // the working folder set to base_, only the option leads to the server root.
        words.insert(words.begin(), {"ctl", "--root", root_.string()});
        ChildProcess::Options options = Options(std::move(words));
        options.workingFolder = base_.string();
        ChildProcess ctl((root_ / "tamix-launcher").string(), options);
        CtlRun run;
        run.status = ctl.Wait(kWaitMs).value_or(-1);
        run.out = ctl.Out();
        run.err = ctl.Err();
        return run;
    }
};

#ifdef TAMIX_STANDIN_BIN
// The rows share one launcher and run in order: "get TTO(2)" answers 90 only because the row
// before it set that value. All of them expect stopped servers, so "start all" has to come after
// the table.
TEST_F(CtlTest, EachCommandAnswersWithItsExitStatus) {
    auto launcher = StartLauncher();
    struct Case {
        std::vector<std::string> words;
        int status;
        // The pattern must match the whole text, line ends included, so an empty one demands empty
        // output. Literal brackets need escaping, and [^]* stands for any rest because a dot does
        // not match a line end.
        std::string answer;  // regex over stdout (done) or stderr (refused)
    } before[] = {
        {{"status"},
         0,
         "Login: Stopped, pid 0, priority Low\nChar: Stopped, pid 0, priority Norm\n"
         "Map: Stopped, pid 0, priority High\n"},
        {{"status", "--json"},
         0,
         "\\{\"servers\":\\[\\{\"name\":\"login\",\"status\":\"Stopped\",\"pid\":0,\"priority\":\"Low\","
         "\"since\":\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\"\\},"
         "\\{\"name\":\"char\",.*\\{\"name\":\"map\",\"status\":\"Stopped\",\"pid\":0,\"priority\":"
         "\"High\",\"since\":\"[0-9T:-]+\"\\}\\]\\}\n"},
        {{"get", "SName"}, 0, "Ctl Test\n"},
        {{"set", "chkAK(2)", "1"}, 0, ""},
        {{"set", "TTO(2)", "90"}, 0, ""},
        {{"get", "TTO(2)"}, 0, "90\n"},
        {{"set", "Exes(0)", "no-such-server"}, 1, "cannot set Exes\\(0\\) to 'no-such-server'\n"},
        {{"stop", "map"}, 1, "Map is not running\n"},
        {{"show", "login"},
         0,
         "== login-server console ==\n\\(login-server is not running; its last output:\\)\n[^]*"},
        {{"frobnicate"}, 1, "unknown command 'frobnicate' \\(try help\\)\n"},
        {{"get", "NoSuchBox"}, 1, "no control named 'NoSuchBox'\n"},
        {{"status", "--xml"}, 1, "usage: status \\[--json\\]\n"},
        // This root has no battle configuration: the randomizer's edits are refused.
        {{"rule", "base_exp_rate", "300", "100"},
         1,
         "the battle configuration was not loaded at start-up; nothing to edit\n"},
        {{"calendar", "add", "Mon", "10:00", "yes"},
         1,
         "the battle configuration was not loaded at start-up; nothing to edit\n"},
        {{"rules"}, 0, "no rules; the battle configuration was not loaded at start-up; nothing to edit\n"},
        {{"set", "opt_ShowWin(2)", "1"}, 0, ""},
        {{"set", "opt_ShowWin(2)", "0"},
         1,
         "cannot set opt_ShowWin\\(2\\) to '0': an option button takes 1 \\(it is cleared by setting another "
         "of its group to 1\\)\n"},
    };
    for (const Case& c : before) {
        // Each row is a new client process, so a value that one row sets and the next reads must
        // have been kept by the launcher.
        const CtlRun run = Ctl(c.words);
        EXPECT_EQ(run.status, c.status) << c.words[0] << "\n" << run.out << run.err;
        EXPECT_TRUE(std::regex_match(c.status == 0 ? run.out : run.err, std::regex(c.answer)))
            << c.words[0] << ": " << run.out << run.err;
    }

    ASSERT_EQ(Ctl({"start", "all"}).status, 0);
    // The exit status of "start all" is not taken to mean that the servers are up. The next check
    // needs a map server with a pid that does not begin with 0, as a stopped server's does, so its
    // start line is awaited first.
    ASSERT_TRUE(launcher->WaitForOut("Map Server Started [High Priority]\n", kWaitMs)) << launcher->Out();
    const CtlRun status = Ctl({"status", "--json"});
    EXPECT_TRUE(
        std::regex_search(status.out, std::regex("\"name\":\"map\",\"status\":\"[A-Za-z]+\",\"pid\":[1-9]")))
        << status.out;
    // The log goes on to the launcher's stdout, not into the answers.
    EXPECT_EQ(std::count(status.out.begin(), status.out.end(), '\n'), 1) << status.out;

    // Refused while servers are held; the launcher stays.
    const CtlRun close = Ctl({"close"});
    EXPECT_EQ(close.status, 1);
    EXPECT_EQ(close.err, "warning: Please, stop servers before close this application\n");
    EXPECT_FALSE(launcher->Wait(200).has_value());

    // Unload asks; the command sent is the answer. The servers keep running.
    const CtlRun unload = Ctl({"unload"});
    EXPECT_EQ(unload.status, 0) << unload.err;
    EXPECT_NE(unload.out.find("This option will stop the launcher without kill the server"),
              std::string::npos);
    // The launcher has to be gone before the processes are counted, or it would be counted with
    // them. What remains is login, char and map, hence 3, and the socket file must have gone with
    // the launcher.
    ASSERT_EQ(launcher->Wait(kWaitMs), std::optional<int>(0)) << launcher->Err();
    EXPECT_EQ(testing::ProcessesRunningFrom(root_.string()).size(), 3u);
    EXPECT_FALSE(fs::exists(SocketPath()));

    // Status 2 means that no launcher could be reached, while 1 is a refusal by a running one. A
    // script can tell the two apart without reading the text.
    const CtlRun gone = Ctl({"status"});
    EXPECT_EQ(gone.status, 2);
    EXPECT_NE(gone.err.find("no launcher runs for " + root_.string() + "/"), std::string::npos) << gone.err;
}
#endif

// A client that sent half a line holds nothing up; two clients at once each get their own answer.
TEST_F(CtlTest, ClientsAtOnceAndAStalledOne) {
    auto launcher = StartLauncher();
    const int stalled = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = SocketPath().string();
    // The extra byte copies the terminating null. The path has to fit in sun_path, which is 108
    // bytes on Linux, so the temporary root must not be nested deeply.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::connect(stalled, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The start of "unload" without a line end: the command stays incomplete for as long as this
    // connection is open.
    ASSERT_EQ(::send(stalled, "unlo", 4, MSG_NOSIGNAL), 4);

    // Each thread writes only its own result, and both are joined before either is read, so no
    // lock is needed.
    CtlRun first, second;
    std::thread one([&] { first = Ctl({"get", "SName"}); });
    std::thread two([&] { second = Ctl({"status"}); });
    one.join();
    two.join();
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, "Ctl Test\n");
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.out.find("Map: Stopped"), std::string::npos) << second.out << second.err;

    // Gone mid-line: its command is not run.
    ::close(stalled);
    // A full round trip after the disconnect shows that the launcher still serves clients. The
    // wait that follows shows that the half line was not taken for an unload.
    EXPECT_EQ(Ctl({"get", "SName"}).status, 0);
    EXPECT_FALSE(launcher->Wait(200).has_value());
    launcher->Write("close\n");
    EXPECT_EQ(launcher->Wait(kWaitMs), std::optional<int>(0));
}

// A question typed into the terminal is waiting: a command from outside would run in the middle of
// the one that asked, so it is refused until the operator has answered.
TEST_F(CtlTest, CommandsWaitForTheOperatorsAnswerToAQuestion) {
    auto launcher = StartLauncher();
    launcher->Write("unload\n");
    // The question must be on the screen before ctl is run. Otherwise the "close" could arrive
    // first and, with no servers held, end the launcher.
    ASSERT_TRUE(launcher->WaitForErr("(answer yes or no)\n", kWaitMs));
    const CtlRun waiting = Ctl({"close"});
    EXPECT_EQ(waiting.status, 1);
    EXPECT_NE(waiting.err.find("waiting for the operator to answer"), std::string::npos) << waiting.err;
    launcher->Write("n\n");
    const CtlRun after = Ctl({"get", "SName"});
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_FALSE(launcher->Wait(200).has_value());  // neither the unload nor the close went through
    launcher->Write("close\n");
    EXPECT_EQ(launcher->Wait(kWaitMs), std::optional<int>(0));
}

// Forks a child that gives up root and calls the ctl client code directly. Its exit status carries
// the result and a pipe carries its text, since expectations that failed in the child would not
// reach this process.
TEST_F(CtlTest, AnotherUserIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "running a client as another user needs root";
    }
    auto launcher = StartLauncher();
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
    const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
    const std::string key = files_.SettingsKey();
    const std::string runtime = (base_ / "run").string();
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    // The child must leave through _exit. Returning from the test would run the destructors of the
    // launcher and the fixture in the copy too, while the parent still uses both.
    if (child == 0) {
        ::close(pipeFds[0]);
        // The user id goes last, because a process that is no longer root may not change its
        // groups. Status 99 keeps a failed switch from passing as a refusal.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            ::_exit(99);
        }
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        std::ostringstream out, err;
        control::CtlOptions options;
        options.timeoutMs = 5000;
        const int status = control::RunCtl(key, {"unload"}, out, err, options);
        const std::string text = out.str() + err.str();
        (void)!::write(pipeFds[1], text.data(), text.size());
        ::_exit(status);
    }
    ::close(pipeFds[1]);
    std::string said;
    char buffer[4096];
    // Reads until end of file, which comes only because the parent has closed its own write end
    // and the child's closes when it exits. Reading before waitpid also keeps the child from
    // blocking on a full pipe.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0;) {
        said.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), control::kCtlRefused) << said;
    EXPECT_NE(said.find("permission denied"), std::string::npos) << said;
    EXPECT_FALSE(launcher->Wait(300).has_value());  // not unloaded
    EXPECT_EQ(Ctl({"get", "SName"}).status, 0);
}

// No launcher is started here, so both an existing root and a missing folder must give status 2.
TEST_F(CtlTest, NoLauncherGivesTwo) {
    const CtlRun none = Ctl({"status"});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("no launcher runs for " + root_.string() + "/"), std::string::npos) << none.err;
    const CtlRun nowhere = Ctl({"--root", (base_ / "missing").string(), "status"});
    EXPECT_EQ(nowhere.status, 2);
}

// Without a runtime folder the launcher runs on, and says once that ctl cannot reach it.
TEST_F(CtlTest, WithoutARuntimeFolderTheLauncherRunsOnWithOneWarning) {
    // Started directly because StartLauncher waits for a control socket, and none is expected
    // without a runtime folder.
    ChildProcess launcher((root_ / "tamix-launcher").string(), Options({"--console"}, false));
    ASSERT_TRUE(launcher.WaitForOut("XDG_RUNTIME_DIR is not set", kWaitMs))
        << launcher.Out() << launcher.Err();
    launcher.Write("get SName\n");
    ASSERT_TRUE(launcher.WaitForOut("Ctl Test\n", kWaitMs));
    // Taken after the answer to "get", so start-up output is already in it. The copy needs a name
    // because the regex iterators point into the string while they count the matches.
    const std::string out = launcher.Out();
    const std::regex warning(
        ": No control channel \\(tamix-launcher ctl cannot reach this launcher\\): "
        "XDG_RUNTIME_DIR is not set[^\n]*\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), warning), std::sregex_iterator()), 1)
        << out;
    launcher.Write("close\n");
    EXPECT_EQ(launcher.Wait(kWaitMs), std::optional<int>(0));
}

// An installed launcher watches a root it does not live in; outside a root without --root it
// refuses, naming the folder it checked.
TEST_F(CtlTest, RootOptionAndTheRefusalNamingTheFolder) {
    const fs::path elsewhere = base_ / "bin";
    fs::create_directories(elsewhere);
    fs::copy_file(TAMIX_LAUNCHER_BIN, elsewhere / "tamix-launcher");
    ChildProcess::Options options = Options({"--console"});
    options.workingFolder = base_.string();
    ChildProcess refused((elsewhere / "tamix-launcher").string(), options);
    ASSERT_EQ(refused.Wait(kWaitMs), std::optional<int>(1));
    // The message names base_/bin, where the binary lies, although the working folder is base_. So
    // it is the executable's folder that gets checked when --root is absent.
    EXPECT_EQ(
        refused.Err(),
        "tamix-launcher: no conf/login_athena.conf in " + elsewhere.string() +
            "/ (give the server root with --root DIR)\n"
            "critical: Please, copy and start this application inside your eAthena / Freya Server Root!\n");

    options.args = {"--console", "--root", root_.string()};
    ChildProcess watching((elsewhere / "tamix-launcher").string(), options);
    ASSERT_TRUE(watching.WaitForOut("Launcher Ready!\n", kWaitMs)) << watching.Err();
    const fs::path socket = SocketPath();
    testing::WaitUntil([&] { return fs::exists(socket); }, 5000);
    // The same installation as the launcher inside the root: its key and settings.
    const CtlRun run = Ctl({"get", "SName"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Ctl Test\n");
    watching.Write("close\n");
    EXPECT_EQ(watching.Wait(kWaitMs), std::optional<int>(0));
}

}  // namespace
}  // namespace tamix

#endif
