// Closing and unloading the real launcher while real stand-in servers run.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>

#include "support/child_process.h"
#include "support/console_launcher_root.h"
#include "support/read_file.h"

#if defined(TAMIX_LAUNCHER_BIN) && defined(TAMIX_STANDIN_BIN)

namespace tamix {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;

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

class ServerRoot : public ::testing::Test {
  protected:
    // What still runs from it is killed by pid before its folder goes.
    testing::ConsoleLauncherRoot root{{.prefix = "tamix-shell-it",
                                       .launcher = TAMIX_LAUNCHER_BIN,
                                       .standIn = TAMIX_STANDIN_BIN,
                                       .serverName = "Shell"}};

    // The launcher with its three servers started and their consoles known to it.
    std::unique_ptr<ChildProcess> StartWithServersHeld() {
        auto launcher = root.Start();
        EXPECT_TRUE(launcher->WaitForOut("Launcher Ready!\n", kWaitMs)) << launcher->Err();
        launcher->Write("start all\n");
        EXPECT_TRUE(launcher->WaitForOut("Map Server Started [High Priority]\n", kWaitMs)) << launcher->Out();
        // A console is known from the first crash-watchdog tick (5 s) on; the window button shows
        // it only then.
        bool known = false;
        for (int attempt = 0; attempt < 15 && !known; ++attempt) {
            launcher->Write("click opt_ShowWin(2)\nclick opt_ShowWin(2)\n");
            known = launcher->WaitForOut("== end of map-server console ==\n", 1000);
        }
        EXPECT_TRUE(known);
        return launcher;
    }
    std::vector<pid_t> Servers() {
        std::vector<pid_t> pids = testing::ProcessesRunningFrom(root.Root().string());
        return pids;
    }
};

TEST_F(ServerRoot, CloseIsRefusedWhileServersAreHeldAndNothingIsSaved) {
    // A rule, so that the map's start randomizes and counts.
    root.Write("randomize.xml",
               "<Randomize>\r\n\t<base_exp_rate Min=\"100\" Max=\"200\"/>\r\n</Randomize>\r\n");
    auto launcher = StartWithServersHeld();
    launcher->Write("close\n");
    ASSERT_TRUE(
        launcher->WaitForErr("warning: Please, stop servers before close this application\n", kWaitMs));
    EXPECT_FALSE(launcher->Wait(500).has_value());  // still running
    // Only what the launcher stores at once is in the hive (the trigger, the map-start counters);
    // none of the values that closing saves.
    const std::string hive = testing::ReadAll(root.Hive());
    EXPECT_NE(hive.find("\"UpdateMode\"=\"0\"\n"), std::string::npos) << hive;
    EXPECT_NE(hive.find("\"HourRndCnt\"=\"1\"\n"), std::string::npos) << hive;
    for (const char* saved : {"\"LoginExe\"", "\"LoginTimeout\"", "\"AutoRandomize\"", "\"MaxRndDay\""}) {
        EXPECT_EQ(hive.find(saved), std::string::npos) << saved;
    }
    EXPECT_EQ(Servers().size(), 4u);  // the launcher and its three servers
    launcher->Write("status\n");
    EXPECT_TRUE(launcher->WaitForOut("Map: ", kWaitMs));
}

TEST_F(ServerRoot, UnloadLeavesTheServersRunningAndTheNextLauncherFindsThem) {
    auto launcher = StartWithServersHeld();
    const size_t before = launcher->Out().size();
    launcher->Write("unload\nn\n");
    ASSERT_TRUE(launcher->WaitForErr("When you start the launcher again", kWaitMs));
    EXPECT_FALSE(launcher->Wait(500).has_value());
    EXPECT_EQ(launcher->Out().find("Launcher unloaded"), std::string::npos);

    launcher->Write("unload\ny\n");
    ASSERT_EQ(launcher->Wait(kWaitMs), std::optional<int>(0)) << launcher->Err();
    const std::string out = launcher->Out().substr(before);
    EXPECT_NE(out.find(": Launcher unloaded from memory! (server still running)\n"), std::string::npos)
        << out;
    // The three consoles are shown on the way out.
    for (const char* name : {"login-server", "char-server", "map-server"}) {
        EXPECT_NE(out.find(std::string("== end of ") + name + " console ==\n"), std::string::npos) << name;
    }
    // The settings went to the hive.
    std::ifstream hive(root.Hive());
    std::string text((std::istreambuf_iterator<char>(hive)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"MapExe\"=\"map-server\""), std::string::npos) << text;

    // The servers outlive the launcher and still answer.
    EXPECT_EQ(Servers().size(), 3u);
    for (int port : root.Ports())
        EXPECT_TRUE(Accepting(port)) << port;

    auto next = root.Start();
    ASSERT_TRUE(next->WaitForOut("Attention!, server components found in memory.\n", kWaitMs)) << next->Out();
    next->Write("start all\n");
    ASSERT_TRUE(next->WaitForOut("Map Server", kWaitMs));
    next->Write("status\n");
    ASSERT_TRUE(next->WaitForOut("Map: ", kWaitMs));
    EXPECT_EQ(Servers().size(), 4u);  // taken over, none started anew
}

}  // namespace
}  // namespace tamix

#endif
