// The upgrade in the real launcher, with copies of the stand-in server as the running servers and as
// the new builds, driven through the console as an operator would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include "support/console_launcher_root.h"
#include "support/read_file.h"
#include "support/wait_until.h"

#if defined(TAMIX_LAUNCHER_BIN) && defined(TAMIX_STANDIN_BIN)

namespace tamix::testing {
namespace {

namespace fs = std::filesystem;
constexpr int kWaitMs = 15000;
const char* const kExe[3] = {"login-server", "char-server", "map-server"};

// A root whose servers are stand-ins, and new builds of them elsewhere: the stand-in with a marker
// appended (an executable runs the same with bytes after its end).
class UpgradeInTheLauncher : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = std::make_unique<ConsoleLauncherRoot>(TAMIX_LAUNCHER_BIN, TAMIX_STANDIN_BIN);
        old_ = ReadAll(TAMIX_STANDIN_BIN);
        fs::create_directories(root_->Base() / "new");
        for (int i = 0; i < 3; ++i) {
            fs::permissions(root_->Root() / kExe[i], fs::perms(0750), fs::perm_options::replace);
            std::ofstream(New(i), std::ios::binary) << old_ << "\nnew build of " << kExe[i] << "\n";
            fs::permissions(New(i), fs::perms(0755), fs::perm_options::replace);
        }
    }
    fs::path New(int i) const { return root_->Base() / "new" / kExe[i]; }
    fs::path Exe(int i) const { return root_->Root() / kExe[i]; }
    std::vector<std::pair<std::string, std::string>> Sources() const {
        return {{"LoginFrom", New(0).string()}, {"CharFrom", New(1).string()}, {"MapFrom", New(2).string()}};
    }
    std::unique_ptr<ChildProcess> StartAll(std::vector<std::pair<std::string, std::string>> settings) {
        root_->PresetSettings(settings);
        auto launcher = root_->Start();
        EXPECT_TRUE(launcher->WaitForOut("Launcher Ready!\n", kWaitMs)) << launcher->Err();
        launcher->Write("start all\n");
        EXPECT_TRUE(launcher->WaitForOut("Map Server Started [High Priority]\n", kWaitMs)) << launcher->Out();
        return launcher;
    }
    // "upgrade", the question answered yes; the printed outcome.
    std::string Upgrade(ChildProcess& launcher, size_t answers) {
        launcher.Write("upgrade\n");
        const auto start = std::chrono::steady_clock::now();
        WaitUntil([&] { return CountOf(launcher.Err(), "(answer yes or no)\n") >= answers; }, kWaitMs);
        EXPECT_EQ(CountOf(launcher.Err(), "(answer yes or no)\n"), answers) << launcher.Err();
        const size_t before = launcher.Out().size();
        launcher.Write("y\n");
        const std::regex outcome("\n([A-Z][^:\n]*[!)n])\n");
        std::string found;
        const auto left = kWaitMs - std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count();
        WaitUntil(
            [&] {
                const std::string out = launcher.Out().substr(before - 1);  // from the line end before
                for (auto it = std::sregex_iterator(out.begin(), out.end(), outcome);
                     it != std::sregex_iterator(); ++it) {
                    const std::string text = (*it)[1];
                    if (text.find("upgrade stopped!") != std::string::npos ||
                        text == "Upgrade was succesfull!" || text == "Error, please check log Window!") {
                        found = text;
                        return true;
                    }
                }
                return false;
            },
            static_cast<int>(std::max<int64_t>(left, 0)));
        return found;
    }
    std::vector<std::string> Backups() const {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(root_->Root() / "LBackup", ignored)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<ConsoleLauncherRoot> root_;
    std::string old_;
};

TEST_F(UpgradeInTheLauncher, FullUpgradeWithABackupWhileTheServersRunThenASecondRunHasNothingToDo) {
    auto launcher = StartAll(Sources());
    const unsigned before[3] = {StatusPid(*launcher, "Login"), StatusPid(*launcher, "Char"),
                                StatusPid(*launcher, "Map")};
    EXPECT_EQ(Upgrade(*launcher, 1), "Upgrade was succesfull!") << launcher->Out() << launcher->Err();
    ASSERT_TRUE(launcher->WaitForOut(": Starting Map Server...\n", kWaitMs));
    ASSERT_TRUE(WaitForCount(*launcher, "Map Server Started [High Priority]\n", 2, kWaitMs))
        << launcher->Out();
    const std::string out = launcher->Out();
    size_t at = 0;
    for (const char* step : {"Upgrade in progress...", "Stopping Login Server...", "Stopping Map Server...",
                             "Creating LBackup folder (first time)", "Upgrading Map Server...",
                             "Upgrade complete!", "Starting Login Server...", "Starting Map Server..."}) {
        at = out.find(std::string(": ") + step + "\n", at);
        EXPECT_NE(at, std::string::npos) << step << "\n" << out;
    }
    std::smatch saving;
    ASSERT_TRUE(std::regex_search(out, saving,
                                  std::regex(": Saving login-server as /LBackup/([0-9]{12})_login-server\n")))
        << out;
    const std::string stamp = saving[1];
    EXPECT_EQ(Backups(), (std::vector<std::string>{stamp + "_char-server", stamp + "_login-server",
                                                   stamp + "_map-server"}));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kExe[i]);
        EXPECT_EQ(ReadAll(root_->Root() / "LBackup" / (stamp + "_" + kExe[i])), old_);
        EXPECT_EQ(ReadAll(Exe(i)), ReadAll(New(i)));
        struct stat info {};
        ASSERT_EQ(::stat(Exe(i).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0750u) << "the old executable's mode";
    }
    // Back up on the new files: new processes, whose executable is the upgraded file.
    const unsigned after[3] = {StatusPid(*launcher, "Login"), StatusPid(*launcher, "Char"),
                               StatusPid(*launcher, "Map")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(after[i], 0u);
        EXPECT_NE(after[i], before[i]);
        EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(after[i]) + "/exe"), Exe(i));
    }
    EXPECT_EQ(ProcessesRunningFrom(root_->Root().string()).size(), 4u);

    EXPECT_EQ(Upgrade(*launcher, 2), "FROM and TO components are the same version, upgrade stopped!")
        << launcher->Out() << launcher->Err();
    EXPECT_EQ(Backups().size(), 3u);
    EXPECT_EQ(StatusPid(*launcher, "Map"), after[2]) << "nothing stopped";
    launcher->Write("stop all\nclose\n");
    EXPECT_EQ(launcher->Wait(kWaitMs), std::optional<int>(0)) << launcher->Err();
}

TEST_F(UpgradeInTheLauncher, AFromFileThatCannotBeReadIsRefusedAndNothingStops) {
    fs::remove(New(0));
    ASSERT_EQ(::mkfifo(New(0).c_str(), 0644), 0);  // refused whatever the user: not a regular file
    auto launcher = StartAll(Sources());
    unsigned before[3];
    for (int i = 0; i < 3; ++i) {
        before[i] = StatusPid(*launcher, i == 0 ? "Login" : i == 1 ? "Char" : "Map");
    }
    EXPECT_EQ(Upgrade(*launcher, 1), "Error, please check log Window!") << launcher->Out();
    const std::string out = launcher->Out();
    EXPECT_NE(out.find(": Update Error: cannot read " + New(0).string() + ": not a regular file\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Stopping"), std::string::npos) << out;
    EXPECT_EQ(out.find("Upgrade complete!"), std::string::npos);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ReadAll(Exe(i)), old_) << kExe[i];
        EXPECT_EQ(StatusPid(*launcher, i == 0   ? "Login"
                                       : i == 1 ? "Char"
                                                : "Map"),
                  before[i])
            << "nothing stopped";
    }
    EXPECT_EQ(ReadAll(root_->Hive()).find("\"LASTUPDATE\""), std::string::npos);
    launcher->Write("stop all\nclose\n");
    EXPECT_EQ(launcher->Wait(kWaitMs), std::optional<int>(0)) << launcher->Err();
}

TEST_F(UpgradeInTheLauncher, AMapCrashWithTheTriggerMapCrashUpgradesAndStartsTheMapServer) {
    auto settings = Sources();
    settings.emplace_back("UpdateMode", "1");  // "Map crash"
    auto launcher = StartAll(settings);
    const unsigned map = StatusPid(*launcher, "Map");
    ASSERT_NE(map, 0u);
    ASSERT_EQ(::kill(static_cast<pid_t>(map), SIGKILL), 0);
    ASSERT_TRUE(launcher->WaitForOut(": Map Server crashed, restarting...\n", kWaitMs)) << launcher->Out();
    ASSERT_TRUE(launcher->WaitForOut(": Upgrade complete!\n", kWaitMs)) << launcher->Out();
    ASSERT_TRUE(WaitForCount(*launcher, "Map Server Started [High Priority]\n", 2, kWaitMs))
        << launcher->Out();
    const std::string out = launcher->Out();
    EXPECT_NE(out.find(": Starting Map Server...\n"), std::string::npos);
    EXPECT_NE(out.find(": Stopping Login Server...\n"), std::string::npos);
    EXPECT_EQ(launcher->Err().find("Upgrade was succesfull!"), std::string::npos) << "no message box";
    const unsigned now = StatusPid(*launcher, "Map");
    ASSERT_NE(now, 0u);
    EXPECT_NE(now, map);
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(now) + "/exe"), Exe(2));
    EXPECT_EQ(ReadAll(Exe(2)), ReadAll(New(2)));
    EXPECT_EQ(Backups().size(), 3u);
    // "Set to Manual after Upgrade" is checked: the trigger is Manual again, stored at once.
    EXPECT_NE(ReadAll(root_->Hive()).find("\"UpdateMode\"=\"0\"\n"), std::string::npos);
    launcher->Write("stop all\nclose\n");
    EXPECT_EQ(launcher->Wait(kWaitMs), std::optional<int>(0)) << launcher->Err();
}

}  // namespace
}  // namespace tamix::testing

#endif
