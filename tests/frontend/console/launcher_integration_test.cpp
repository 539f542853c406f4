// The real tamix-launcher, copied into temporary server roots as an operator would, driven through
// its console.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

#include "support/child_process.h"
#include "support/console_launcher_root.h"
#include "support/read_file.h"
#include "support/wait_until.h"

#ifdef TAMIX_LAUNCHER_BIN

namespace tamix {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::ReadAll;

// Drives a launcher binary as a child process and judges it from outside: by its output, exit
// status, settings file, log file and live processes. LauncherRoot builds a private installation
// per test, and its Start hands back a ChildProcess through which the test writes console commands
// and awaits lines. Helpers further down find servers by the executable they run and poll the log
// file where stdout cannot serve. Tests wait for a line before sending what depends on it, since
// the launcher works concurrently. The limit of 15000 ms bounds each long wait, so a hang ends as
// a failure.
constexpr int kWaitMs = 15000;

// No servers unless a test adds them; `false` for a folder that is no server root.
class LauncherRoot : public testing::ConsoleLauncherRoot {
  public:
    explicit LauncherRoot(bool serverRoot = true)
        : ConsoleLauncherRoot({.prefix = "tamix-it",
                               .launcher = TAMIX_LAUNCHER_BIN,
                               .serverConf = serverRoot,
                               .serverName = "Integration"}) {}
    // The servers, for the tests that start them.
    void AddStandIns() {
#ifdef TAMIX_STANDIN_BIN
        ConsoleLauncherRoot::AddStandIns(TAMIX_STANDIN_BIN);
#endif
    }
};

TEST(LauncherIntegrationTest, RefusesToRunOutsideAServerRoot) {
    LauncherRoot root(false);
    auto launcher = root.Start();
    const auto status = launcher->Wait(kWaitMs);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    // Comparing the full text also catches any extra line. The missing hive below shows that a
    // refused start leaves no settings behind.
    EXPECT_EQ(
        launcher->Err(),
        "tamix-launcher: no conf/login_athena.conf in " + root.Root().string() +
            "/ (give the server root with --root DIR)\n"
            "critical: Please, copy and start this application inside your eAthena / Freya Server Root!\n");
    EXPECT_EQ(launcher->Out(), "");
    EXPECT_FALSE(fs::exists(root.Hive()));
}

TEST(LauncherIntegrationTest, UnreadableConfigurationEndsWithItsMessage) {
    LauncherRoot root;
    root.Write("conf/map_athena.conf", "");
    auto launcher = root.Start();
    ASSERT_EQ(launcher->Wait(kWaitMs), std::optional<int>(1));
    EXPECT_EQ(launcher->Err(), "tamix-launcher: " + root.Root().string() +
                                   "/conf/map_athena.conf: the file is empty\ncritical: " +
                                   root.Root().string() + "/map_athena.conf file can't be loaded\n");
}

TEST(LauncherIntegrationTest, StartsUpWithItsFirstLinesAndSavesTheSettingsAtClose) {
    LauncherRoot root;
    auto launcher = root.Start();
    ASSERT_TRUE(launcher->WaitForOut("Launcher Ready!\n", kWaitMs)) << launcher->Err();
    // A snapshot taken once "Launcher Ready!" has arrived; the address lines checked below must
    // therefore be printed before it.
    const std::string out = launcher->Out();
    const std::regex first(
        "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}: Tamix Launcher "
        "v\\.[0-9]+\\.[0-9]+\\.[0-9]+\n");
    EXPECT_TRUE(std::regex_search(out, first)) << out;
    const auto ports = root.Ports();
    EXPECT_NE(out.find(": Login Server:  127.0.0.1:" + std::to_string(ports[0]) + "\n"), std::string::npos);
    EXPECT_NE(out.find(": Char Server:  127.0.0.1:" + std::to_string(ports[1]) + "\n"), std::string::npos);
    EXPECT_NE(out.find(": Map Server:  127.0.0.1:" + std::to_string(ports[2]) + "\n"), std::string::npos);
    // Before the close only the trigger is stored (start-up selects it again); none of the values that
    // closing saves.
    const std::string before = ReadAll(root.Hive());
    EXPECT_NE(before.find("\"UpdateMode\"=\"0\"\n"), std::string::npos) << before;
    EXPECT_EQ(before.find("\"CharPri\""), std::string::npos) << before;
    EXPECT_EQ(before.find("\"LoginTimeout\""), std::string::npos) << before;

    // All three commands go in one write and are handled in order, so both changes precede the
    // save that closing makes. Prior(1) set to 4 must show up as CharPri=4, and the click as
    // StartMinimized=1.
    launcher->Write("set Prior(1) 4\nclick SMinimized\nclose\n");
    ASSERT_EQ(launcher->Wait(kWaitMs), std::optional<int>(0)) << launcher->Err();
    const std::string hive = ReadAll(root.Hive());
    EXPECT_NE(hive.find("[HKEY_LOCAL_MACHINE\\Software\\Tamix\\Servers\\" + root.SettingsKey() + "]\n"),
              std::string::npos)
        << hive;
    EXPECT_NE(hive.find("\"CharPri\"=\"4\"\n"), std::string::npos);
    EXPECT_NE(hive.find("\"StartMinimized\"=\"1\"\n"), std::string::npos);
    // No command touched this value, so finding it shows that closing stores defaults too, not
    // just what was changed.
    EXPECT_NE(hive.find("\"LoginTimeout\"=\"20\"\n"), std::string::npos);
}

// The log file's level, by the kinds start-up and the unload write: Info, Warning, Error.
TEST(LauncherIntegrationTest, DailyLogFileKeepsTheKindsOfItsLevel) {
    struct Case {
        const char* mode;
        bool info, warning, error;
    } cases[] = {{"0", true, true, true},
                 {"1", false, true, true},
                 {"2", false, false, true},
                 {"3", false, false, false}};
    for (const Case& c : cases) {
        LauncherRoot root;
        root.PresetSettings({{"WriteLog", "1"}, {"WriteMode", c.mode}, {"LoginChkInterval", "5000"}});
        auto launcher = root.Start();
        ASSERT_TRUE(launcher->WaitForOut("Launcher Ready!\n", kWaitMs));
        launcher->Write("unload\ny\n");
        ASSERT_EQ(launcher->Wait(kWaitMs), std::optional<int>(0)) << launcher->Err();
        const std::string file = root.LogFile();
        EXPECT_EQ(file.find(": Launcher Ready!\n") != std::string::npos, c.info) << c.mode << "\n" << file;
        EXPECT_EQ(file.find(": Login Check Interval: 5 seconds.\n") != std::string::npos, c.warning)
            << c.mode;
        EXPECT_EQ(file.find(": Launcher unloaded from memory! (server still running)\n") != std::string::npos,
                  c.error)
            << c.mode;
        EXPECT_EQ(file.find('\r'), std::string::npos);
    }
}

#ifdef TAMIX_STANDIN_BIN
TEST(LauncherIntegrationTest, ConsoleSessionStartsShowsAndStopsTheServers) {
    LauncherRoot root;
    root.AddStandIns();
    auto launcher = root.Start();
    ASSERT_TRUE(launcher->WaitForOut("Launcher Ready!\n", kWaitMs)) << launcher->Err();
    launcher->Write("start all\n");
    ASSERT_TRUE(launcher->WaitForOut("Map Server Started [High Priority]\n", kWaitMs)) << launcher->Out();
    EXPECT_NE(launcher->Out().find("Login Server Started! [Low Priority]\n"), std::string::npos);
    EXPECT_EQ(testing::ProcessesRunningFrom(root.Root().string()).size(), 4u);  // launcher + 3 servers

    launcher->Write("status\n");
    ASSERT_TRUE(launcher->WaitForOut("Map: ", kWaitMs));
    EXPECT_TRUE(
        std::regex_search(launcher->Out(), std::regex("Login: [A-Za-z]+, pid [1-9][0-9]*, priority Low\n")));

    launcher->Write("close\n");
    ASSERT_TRUE(
        launcher->WaitForErr("warning: Please, stop servers before close this application\n", kWaitMs));

    // "show" prints at once what the server wrote so far: its first lines come within a moment.
    testing::WaitUntil(
        [&] {
            return ReadAll(root.Root() / "map-server.console.log").find("Stand-in map server") !=
                   std::string::npos;
        },
        kWaitMs);
    launcher->Write("show map\n");
    ASSERT_TRUE(launcher->WaitForOut("== end of map-server console ==\n", kWaitMs));
    EXPECT_NE(launcher->Out().find("Stand-in map server"), std::string::npos) << launcher->Out();

    launcher->Write("stop all\nclose\n");
    ASSERT_EQ(launcher->Wait(kWaitMs), std::optional<int>(0)) << launcher->Err();
    EXPECT_NE(launcher->Out().find("Map Server Stopped!\n"), std::string::npos);
    EXPECT_TRUE(testing::ProcessesRunningFrom(root.Root().string()).empty());
}

// A loopback port nobody listens on now.
int UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

// The operator moves the login server to another port while the launcher runs and starts it again:
// the launcher probes it where it listens now, instead of taking it for frozen.
TEST(LauncherIntegrationTest, APortChangedInConfIsProbedAtTheNextStart) {
    LauncherRoot root;
    root.AddStandIns();
    root.PresetSettings({{"LoginAutoKillEnabled", "1"}, {"LoginTimeout", "5"}});
    auto launcher = root.Start();
    ASSERT_TRUE(launcher->WaitForOut("Launcher Ready!\n", kWaitMs)) << launcher->Err();
    launcher->Write("start login\n");
    ASSERT_TRUE(testing::WaitForCount(*launcher, ": Listening Login Server\n", 1, kWaitMs))
        << launcher->Out();
    launcher->Write("stop login\n");
    ASSERT_TRUE(launcher->WaitForOut("Login Server Stopped!\n", kWaitMs)) << launcher->Out();

    const int moved = UnusedPort();
    ASSERT_NE(moved, 0);
    const std::string port = std::to_string(moved);
    root.Write("conf/login_athena.conf", "login_port: " + port + "\n");
    root.Write("conf/char_athena.conf", "login_ip: 127.0.0.1\nlogin_port: " + port +
                                            "\nchar_ip: 127.0.0.1\nchar_port: " +
                                            std::to_string(root.Port(1)) + "\nserver_name: Integration\n");
    launcher->Write("start login\n");
    ASSERT_TRUE(launcher->WaitForOut(": Login Server:  127.0.0.1:" + port + "\n", kWaitMs))
        << launcher->Out();
    ASSERT_TRUE(testing::WaitForCount(*launcher, ": Listening Login Server\n", 2, kWaitMs))
        << launcher->Out();
    EXPECT_EQ(launcher->Out().find("Login server freeze!"), std::string::npos) << launcher->Out();
    launcher->Write("stop all\nclose\n");
    ASSERT_EQ(launcher->Wait(kWaitMs), std::optional<int>(0)) << launcher->Err();
}

TEST(LauncherIntegrationTest, TerminationSignalStopsTheHeldServersAndCloses) {
    LauncherRoot root;
    root.AddStandIns();
    auto launcher = root.Start();
    ASSERT_TRUE(launcher->WaitForOut("Launcher Ready!\n", kWaitMs));
    launcher->Write("start char\n");
    ASSERT_TRUE(launcher->WaitForOut("Char Server Started [Norm Priority]\n", kWaitMs));
    launcher->CloseStdin();                         // end of input leaves it running
    EXPECT_FALSE(launcher->Wait(300).has_value());  // no sign of the end of input but not ending
    launcher->Signal(SIGTERM);
    ASSERT_EQ(launcher->Wait(kWaitMs), std::optional<int>(0)) << launcher->Err();
    EXPECT_NE(launcher->Out().find("Char Server Stopped!\n"), std::string::npos);
    EXPECT_TRUE(testing::ProcessesRunningFrom(root.Root().string()).empty());
    EXPECT_TRUE(fs::exists(root.Hive()));
}
#endif

#ifdef TAMIX_STANDIN_BIN
// The pid of the live process running the root's file `name`, 0 when none.
pid_t ServerPid(const LauncherRoot& root, const std::string& name) {
    for (pid_t pid : testing::ProcessesRunningFrom(root.Root().string())) {
        std::error_code error;
        if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).filename() == name) {
            return pid;
        }
    }
    return 0;
}

// Waits until `name` runs as a process other than `before`; its pid, or 0 after timeoutMs.
pid_t WaitForServer(const LauncherRoot& root, const std::string& name, pid_t before, int timeoutMs) {
    pid_t pid = 0;
    testing::WaitUntil(
        [&] {
            pid = ServerPid(root, name);
            return pid != 0 && pid != before;
        },
        timeoutMs);
    return pid != before ? pid : 0;
}

::testing::AssertionResult WaitForLogFile(const LauncherRoot& root, const std::string& needle,
                                          int timeoutMs) {
    return testing::WaitUntil([&] { return root.LogFile().find(needle) != std::string::npos; }, timeoutMs,
                              "\"" + needle + "\" in the log file");
}

// What an operator checks after a kill -9: the launcher saw the crash and the server runs again.
void ExpectCrashedServerRestarted(const LauncherRoot& root, ChildProcess& launcher) {
    // The ASSERT macros return from this helper only, not from the calling test. Callers need the
    // daily log active, either through WriteLog or by the switch that follows a lost terminal.
    const pid_t first = WaitForServer(root, "map-server", 0, kWaitMs);
    ASSERT_NE(first, 0);
    // SIGKILL cannot be caught, so the server gets no chance to shut down in order and its end
    // looks like a crash.
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    // Passing the killed pid keeps the old process, which may still be listed for a moment, from
    // counting as the restarted one.
    EXPECT_NE(WaitForServer(root, "map-server", first, kWaitMs), 0);
    EXPECT_TRUE(WaitForLogFile(root, ": Map Server crashed, restarting...\n", kWaitMs)) << root.LogFile();
    EXPECT_TRUE(launcher.Running());
}

// stdout on a pipe nobody reads (or a terminal paused with Ctrl-S): the output backs up, the
// supervision does not.
TEST(LauncherIntegrationTest, AStdoutNobodyReadsDoesNotStopTheSupervision) {
    LauncherRoot root;
    root.AddStandIns();
    // Autostart brings the server up without a console command, and the log file gives the test a
    // view of the launcher that does not depend on stdout.
    root.PresetSettings({{"MapAutoStart", "1"}, {"WriteLog", "1"}});
    // The pipe is limited to 4096 bytes. The test must not call Out or WaitForOut here, as it
    // watches the log file instead and leaves the output unread.
    auto launcher = root.Start({"--console"}, 4096);
    std::string flood;
    // Only 1500 bytes of input, yet at roughly 680 bytes per answer the output is nearly fifty
    // times the size of the pipe.
    for (int i = 0; i < 300; ++i) {
        flood += "help\n";  // about 200 kB of output, far more than the pipe and the buffer hold
    }
    launcher->Write(flood);
    // Start-up has to get this far while the output is backing up; only then is the crash staged.
    ASSERT_TRUE(WaitForLogFile(root, ": Map Server Started [High Priority]\n", kWaitMs));
    ExpectCrashedServerRestarted(root, *launcher);
}

// `| head -2`: the reader took its lines and went away. SIGPIPE used to end the launcher mid-run.
TEST(LauncherIntegrationTest, AStdoutWhoseReaderIsGoneIsClosedAndTheLauncherGoesOn) {
    LauncherRoot root;
    root.AddStandIns();
    root.PresetSettings({{"MapAutoStart", "1"}, {"WriteLog", "1"}});
    auto launcher = root.Start();
    ASSERT_TRUE(launcher->WaitForOut("Launcher Ready!\n", kWaitMs)) << launcher->Err();
    launcher->CloseOut();
    launcher->Write("help\nstatus\n");
    ExpectCrashedServerRestarted(root, *launcher);
    launcher->Write("close\n");  // refused while the map server is held: it keeps going
    EXPECT_TRUE(
        launcher->WaitForErr("warning: Please, stop servers before close this application\n", kWaitMs));
    EXPECT_FALSE(launcher->Wait(200).has_value());
}

// An ssh session that drops: end of input, SIGHUP. The settings are saved, the log goes on in the
// daily log file (off in the settings, on for this run) and the servers stay supervised. Signals the
// launcher has no use for leave it running too.
TEST(LauncherIntegrationTest, ALostTerminalSavesTheSettingsAndTheLauncherGoesOn) {
    LauncherRoot root;
    root.AddStandIns();
    // WriteLog is left out on purpose: the log file awaited below can then only come from the
    // switch made when the terminal is lost.
    root.PresetSettings({{"MapAutoStart", "1"}});
    auto launcher = root.Start();
    ASSERT_TRUE(launcher->WaitForOut("Launcher Ready!\n", kWaitMs)) << launcher->Err();
    // The get proves that the set was carried out: once "V-High!", the name of priority 4, has
    // arrived, closing the input cannot cut the change off.
    launcher->Write("set Prior(1) 4\nget Prior(1)\n");
    ASSERT_TRUE(launcher->WaitForOut("V-High!\n", kWaitMs));
    launcher->CloseStdin();
    launcher->Signal(SIGHUP);
    // The default action of each of these four signals is to end the process, so surviving them
    // shows that the launcher handles or ignores them.
    for (int number : {SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE}) {
        launcher->Signal(number);
    }
    ASSERT_TRUE(WaitForLogFile(root, ": The terminal was lost (SIGHUP): the settings are saved", kWaitMs))
        << launcher->Out();
    EXPECT_NE(ReadAll(root.Hive()).find("\"CharPri\"=\"4\"\n"), std::string::npos);
    // The log is on for this run, but the stored setting must still say off; otherwise one dropped
    // session would change the operator's configuration for good.
    EXPECT_NE(ReadAll(root.Hive()).find("\"WriteLog\"=\"0\"\n"), std::string::npos);
    ExpectCrashedServerRestarted(root, *launcher);
    // Turning the log file on does not replace stdout: the crash line must reach both.
    EXPECT_NE(launcher->Out().find(": Map Server crashed, restarting...\n"), std::string::npos);
}
#endif

// A settings file of garbage may be the only copy of other installations' settings: it is kept
// aside, with one warning, before the new one is written.
TEST(LauncherIntegrationTest, ASettingsFileOfGarbageIsKeptAsideWithAWarning) {
    LauncherRoot root;
    fs::create_directories(root.Hive().parent_path());
    std::ofstream(root.Hive(), std::ios::binary) << "\x01\x02 not a hive\n";
    auto launcher = root.Start();
    ASSERT_TRUE(launcher->WaitForOut("Launcher Ready!\n", kWaitMs)) << launcher->Err();
    launcher->Write("close\n");
    ASSERT_EQ(launcher->Wait(kWaitMs), std::optional<int>(0)) << launcher->Err();
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(root.Hive().parent_path())) {
        // Only the prefix is fixed. The full name is taken from the file found and then used to
        // build the expected warning, so the message must give the real path.
        if (entry.path().filename().string().starts_with("registry.reg.bad-")) {
            aside.push_back(entry.path());
        }
    }
    // An ASSERT, because aside[0] is read next. The byte comparison after it shows that the old
    // content was moved unchanged.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadAll(aside[0]), "\x01\x02 not a hive\n");
    const std::string line = ": The settings file " + root.Hive().string() +
                             " could not be read and was kept as " + aside[0].string() +
                             "; a new one is written\n";
    const std::string out = launcher->Out();
    EXPECT_NE(out.find(line), std::string::npos) << out;
    // First and last position being equal means that the line occurs exactly once. Both would be
    // npos if it were missing, so the check above is needed as well.
    EXPECT_EQ(out.find(line), out.rfind(line));
    EXPECT_NE(ReadAll(root.Hive()).find("\"LoginTimeout\"=\"20\"\n"), std::string::npos);
}

TEST(LauncherIntegrationTest, RunAtStartupWritesAnAutostartEntry) {
    LauncherRoot root;
    root.PresetSettings({{"RunAtStartup", "1"}});
    auto launcher = root.Start();
    ASSERT_TRUE(launcher->WaitForOut("Launcher Ready!\n", kWaitMs));
    std::string key = root.SettingsKey();
    // The entry's file name carries the key in lower case, while the key itself is printed in
    // upper case. The unsigned char parameter matters because tolower is undefined for negative
    // values.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    const fs::path entry = root.Hive().parent_path() / "autostart" / ("tamix-launcher." + key + ".desktop");
    const std::string text = ReadAll(entry);
    // The leading newline ties Exec to the start of a line. The quotes belong to the expected text
    // and keep a path with spaces in one piece.
    EXPECT_NE(text.find("\nExec=\"" + root.Root().string() + "/tamix-launcher\"\n"), std::string::npos)
        << text;
    // RunAtStartup was preset to 1, so this click switches it off, and the entry must be gone by
    // the time the launcher has exited.
    launcher->Write("click Check2\nclose\n");
    ASSERT_EQ(launcher->Wait(kWaitMs), std::optional<int>(0));
    EXPECT_FALSE(fs::exists(entry));
}

TEST(LauncherIntegrationTest, HelpVersionAndSettingsKey) {
    LauncherRoot root;
    auto help = root.Start({"--help"});
    ASSERT_EQ(help->Wait(kWaitMs), std::optional<int>(0));
    EXPECT_NE(help->Out().find("Usage: tamix-launcher"), std::string::npos);
    auto version = root.Start({"--version"});
    ASSERT_EQ(version->Wait(kWaitMs), std::optional<int>(0));
    // regex_match covers the whole output, so the version line must stand alone, with nothing
    // before or after it.
    EXPECT_TRUE(std::regex_match(version->Out(), std::regex("tamix-launcher [0-9]+\\.[0-9]+\\.[0-9]+\n")));
    EXPECT_TRUE(std::regex_match(root.SettingsKey(), std::regex("[0-9A-F]{32}")));
    // An unknown option ends with status 2, distinct from the 1 used for an unusable server root.
    auto wrong = root.Start({"--bogus"});
    EXPECT_EQ(wrong->Wait(kWaitMs), std::optional<int>(2));
}

}  // namespace
}  // namespace tamix

#endif
