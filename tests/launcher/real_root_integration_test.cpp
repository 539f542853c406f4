// The real tamix-launcher and stand-in servers in temporary roots, used as an operator of a real
// installation would: started from elsewhere, started twice, asked for a server's console, and with
// a settings folder it cannot write.
#include <gtest/gtest.h>
#include <pwd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/read_file.h"
#include "support/server_root_files.h"
#include "support/wait_until.h"

#if defined(TAMIX_LAUNCHER_BIN) && defined(TAMIX_STANDIN_BIN)

namespace tamix {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::ReadAll;

constexpr int kWaitMs = 15000;

bool Accepting(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

size_t Count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

// base/elsewhere is a folder outside the root; base/config holds the lock beside the settings.
class RealRoot : public ::testing::Test {
  protected:
    // What still runs from the root is killed by pid before its folder goes.
    testing::ServerRootFiles files_{{.prefix = "tamix-realroot",
                                     .launcher = TAMIX_LAUNCHER_BIN,
                                     .standIn = TAMIX_STANDIN_BIN,
                                     .serverName = "RealRoot",
                                     .battleConf = false}};
    const fs::path base_ = files_.Base(), root_ = files_.Root();
    void SetUp() override {
        fs::create_directories(base_ / "elsewhere");
        env_ = {{"TAMIX_REGISTRY", files_.Hive().string()}, {"XDG_CONFIG_HOME", (base_ / "config").string()}};
    }
    // From the root, as the operator is told to, unless another folder is given.
    std::unique_ptr<ChildProcess> Start(std::vector<std::string> args = {"--console"}, fs::path folder = {}) {
        ChildProcess::Options options;
        options.args = std::move(args);
        options.env = env_;
        options.unsetEnv = unsetEnv_;
        options.workingFolder = (folder.empty() ? root_ : folder).string();
        return std::make_unique<ChildProcess>((root_ / "tamix-launcher").string(), options);
    }
    std::vector<pid_t> ServersRunning(pid_t launcher) {
        std::vector<pid_t> pids = testing::ProcessesRunningFrom(root_.string());
        pids.erase(std::remove(pids.begin(), pids.end(), launcher), pids.end());
        return pids;
    }

    std::vector<std::pair<std::string, std::string>> env_;
    std::vector<std::string> unsetEnv_ = {"DISPLAY", "WAYLAND_DISPLAY"};
};

// The temporaries that killed rewrites left (a battle file, an upgrade's copy) go at the next start,
// with a line saying which; the operator's own files and the folder a link leads to are left alone.
TEST_F(RealRoot, TemporariesLeftByAKilledRunAreRemovedAtTheNextStart) {
    fs::create_directories(root_ / "conf/battle");
    const char* left[] = {"conf/battle/.exp.conf.tmp.00000000000000a1", ".map-server.tmp.00000000000000b2"};
    for (const char* name : left) {
        std::ofstream(root_ / name) << "half a file";
    }
    std::ofstream(base_ / "elsewhere/.a.conf.tmp.00000000000000c3") << "not in the root";
    fs::create_directory_symlink(base_ / "elsewhere", root_ / "conf/linked");
    std::ofstream(root_ / "conf/.notes.tmp") << "the operator's";
    auto launcher = Start();
    ASSERT_TRUE(launcher->WaitForOut("Launcher Ready!\n", kWaitMs)) << launcher->Err();
    for (const char* name : left) {
        EXPECT_FALSE(fs::exists(root_ / name)) << name;
    }
    EXPECT_TRUE(fs::exists(base_ / "elsewhere/.a.conf.tmp.00000000000000c3"));
    EXPECT_TRUE(fs::exists(root_ / "conf/.notes.tmp"));
    const std::string out = launcher->Out();
    EXPECT_NE(out.find(": Removed 2 temporary file(s) that an interrupted write left: "), std::string::npos)
        << out;
    EXPECT_NE(out.find("conf/battle/.exp.conf.tmp.00000000000000a1"), std::string::npos) << out;
    launcher->Write("close\n");
    EXPECT_EQ(launcher->Wait(kWaitMs), std::optional<int>(0)) << launcher->Err();
}

// At login the autostart entry starts the launcher in the home folder: the servers must still run
// in the root, where they find conf/, and the entry names the root as its working folder.
TEST_F(RealRoot, ALauncherStartedFromAnotherFolderStartsServersThatFindTheirConfiguration) {
    files_.PresetSettings({{"RunAtStartup", "1"}});
    auto launcher = Start({"--console"}, base_ / "elsewhere");
    ASSERT_TRUE(launcher->WaitForOut("Launcher Ready!\n", kWaitMs)) << launcher->Err();
    launcher->Write("start all\n");
    ASSERT_TRUE(launcher->WaitForOut("Map Server Started [High Priority]\n", kWaitMs)) << launcher->Out();
    for (int port : files_.Ports()) {
        EXPECT_TRUE(testing::WaitUntil([&] { return Accepting(port); }, kWaitMs))
            << "nothing listens on " << port;
    }
    const std::vector<pid_t> servers = ServersRunning(launcher->Pid());
    EXPECT_EQ(servers.size(), 3u);
    for (pid_t pid : servers) {
        EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd"), root_);
    }

    std::string key = files_.SettingsKey();
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string entry =
        ReadAll(base_ / "config" / "autostart" / ("tamix-launcher." + key + ".desktop"));
    EXPECT_NE(entry.find("\nPath=" + root_.string() + "\n"), std::string::npos) << entry;

    launcher->Write("stop all\nclose\n");
    ASSERT_EQ(launcher->Wait(kWaitMs), std::optional<int>(0)) << launcher->Err();
}

// Two launchers in one root would both supervise (and kill) the same servers.
TEST_F(RealRoot, ASecondLauncherIsRefusedWhileTheFirstRunsAndStartsAfterUnload) {
    auto first = Start();
    ASSERT_TRUE(first->WaitForOut("Launcher Ready!\n", kWaitMs)) << first->Err();
    first->Write("start map\n");
    ASSERT_TRUE(first->WaitForOut("Map Server Started [High Priority]\n", kWaitMs)) << first->Out();
    const std::vector<pid_t> servers = ServersRunning(first->Pid());
    ASSERT_EQ(servers.size(), 1u);

    const std::string hive = ReadAll(files_.Hive());  // the map start's randomizer counters, if any
    auto second = Start();
    ASSERT_EQ(second->Wait(kWaitMs), std::optional<int>(1)) << second->Out();
    const struct passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(second->Err(), "critical: A launcher (pid " + std::to_string(first->Pid()) + " of the user " +
                                 user->pw_name + ") already watches this installation: " + root_.string() +
                                 "\n");
    EXPECT_EQ(second->Out(), "");
    EXPECT_EQ(ReadAll(files_.Hive()), hive);  // no settings written
    EXPECT_EQ(ServersRunning(first->Pid()), servers);
    EXPECT_FALSE(first->Wait(0).has_value());

    first->Write("unload\ny\n");
    ASSERT_EQ(first->Wait(kWaitMs), std::optional<int>(0)) << first->Err();

    auto third = Start();
    ASSERT_TRUE(third->WaitForOut("Attention!, server components found in memory.\n", kWaitMs))
        << third->Err();
    third->Write("start map\n");
    ASSERT_TRUE(third->WaitForOut("[map-server] was found in memory!\n", kWaitMs)) << third->Out();
    EXPECT_EQ(ServersRunning(third->Pid()), servers);
    // Its output went to the capture file of the launcher before: none of it is shown as this one's.
    third->Write("show map\n");
    ASSERT_TRUE(third->WaitForOut("== end of map-server console ==\n", kWaitMs));
    EXPECT_NE(
        third->Out().find("(map-server was taken over: its output was not captured by this launcher)\n"),
        std::string::npos)
        << third->Out();
    EXPECT_EQ(third->Out().find("Stand-in map server"), std::string::npos);
    third->Write("stop all\nclose\n");
    ASSERT_EQ(third->Wait(kWaitMs), std::optional<int>(0)) << third->Err();
}

// `show` is no toggle: each one prints the present process's last lines, its progress line as the
// terminal would have left it, and nothing of an earlier process.
TEST_F(RealRoot, ShowPrintsTheCurrentOutputEveryTime) {
    files_.Write("map-server.console.log", "line of an earlier map-server\n");
    auto launcher = Start();
    ASSERT_TRUE(launcher->WaitForOut("Launcher Ready!\n", kWaitMs)) << launcher->Err();
    launcher->Write("start map\n");
    ASSERT_TRUE(launcher->WaitForOut("Map Server Started [High Priority]\n", kWaitMs)) << launcher->Out();
    ASSERT_TRUE(testing::WaitUntil(
        [&] {
            return ReadAll(root_ / "map-server.console.log").find("map-server is ready") != std::string::npos;
        },
        kWaitMs, "the map server's ready line in its capture"));

    const size_t before = launcher->Out().size();
    launcher->Write("show map\nshow map\n");
    ASSERT_TRUE(testing::WaitUntil(
        [&] { return Count(launcher->Out().substr(before), "== end of map-server console ==\n") == 2; },
        kWaitMs))
        << launcher->Out();
    const std::string shown = launcher->Out().substr(before);
    EXPECT_EQ(Count(shown, "== map-server console ==\n"), 2u);
    EXPECT_EQ(Count(shown, "\nLoading NPCs: 100%\n"), 2u) << shown;
    EXPECT_EQ(shown.find('\r'), std::string::npos);
    EXPECT_EQ(shown.find("Loading NPCs: 10%"), std::string::npos);
    EXPECT_EQ(shown.find("earlier map-server"), std::string::npos);
    EXPECT_EQ(Count(shown, "The map-server is ready"), 2u);

    launcher->Write("hide map\nstop map\nshow map\n");
    ASSERT_TRUE(launcher->WaitForOut("(map-server is not running; its last output:)\n", kWaitMs))
        << launcher->Out();
    launcher->Write("close\n");
    ASSERT_EQ(launcher->Wait(kWaitMs), std::optional<int>(0)) << launcher->Err();
}

// Settings that cannot be stored are lost at the next start: the operator is told where and why,
// and the exit status says it.
TEST_F(RealRoot, AnUnwritableSettingsFolderIsReportedAndEndsWithStatusOne) {
    const fs::path blocked = base_ / "blocked";  // a file where the settings folder would be
    std::ofstream(blocked) << "not a folder\n";
    env_ = {{"XDG_CONFIG_HOME", blocked.string()}};
    unsetEnv_.push_back("TAMIX_REGISTRY");
    unsetEnv_.push_back("XDG_RUNTIME_DIR");
    auto launcher = Start();
    ASSERT_TRUE(launcher->WaitForOut("Launcher Ready!\n", kWaitMs)) << launcher->Err();

    launcher->Write("click Check2\n");
    ASSERT_TRUE(launcher->WaitForErr(
        "exclamation: The autostart entry could not be written: " + (blocked / "autostart").string(),
        kWaitMs))
        << launcher->Err();
    launcher->Write("close\n");
    ASSERT_EQ(launcher->Wait(kWaitMs), std::optional<int>(1)) << launcher->Err();
    const std::string text = "The settings could not be saved to " +
                             (blocked / "tamix-launcher/registry.reg").string() + ": the folder " +
                             (blocked / "tamix-launcher").string() + " cannot be made: Not a directory";
    EXPECT_NE(launcher->Err().find("exclamation: " + text + "\n"), std::string::npos)
        << launcher->Err() << launcher->Out();
    // The Error line of the close, after the autostart's.
    const std::string out = launcher->Out();
    ASSERT_NE(out.rfind(": " + text + "\n"), std::string::npos) << out;
    EXPECT_GT(out.rfind(": " + text + "\n"), out.find(": The autostart entry could not be written: ")) << out;
    EXPECT_EQ(ReadAll(blocked), "not a folder\n");
}

}  // namespace
}  // namespace tamix

#endif
