#include <gtest/gtest.h>

#include "controls/button.h"
#include "controls/check_box.h"
#include "controls/scheduler.h"
#include "controls/window.h"
#include "shell/shell.h"
#include "supervision/supervision.h"
#include "support/fake_tray.h"
#include "support/launcher_fixture.h"

namespace tamix {
namespace {

using platform::MsgAnswer;

constexpr const char* kUnloadedLine = "Launcher unloaded from memory! (server still running)";

class ShutdownTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fx.platform.tray = &tray;
        fx.Load();
        fx.dialogs.Boxes.clear();
    }
    Principal& p() { return fx.principal(); }
    // A held component with a known console window.
    void Hold(int i, const std::string& exe) {
        const uint32_t pid = fx.processes.Add(exe);
        p().supervision().Watcher(i).RecordForTesting().ProcessId = pid;
        p().supervision().Watcher(i).RecordForTesting().ConsoleWindow =
            testing::FakeConsoleWindows::WindowOf(pid);
    }
    bool AnyTimerEnabled() {
        for (controls::Timer* t : fx.scheduler().Timers())
            if (t->Enabled())
                return true;
        return false;
    }

    testing::FakeTray tray;
    testing::LauncherFixture fx;
};

TEST_F(ShutdownTest, CloseIsRefusedWhileOnlyTheMapIsHeld) {
    Hold(2, "map-server");
    fx.Get<controls::CheckBox>("SMinimized").Value(1);
    EXPECT_FALSE(p().shell().RequestClose());
    ASSERT_EQ(fx.dialogs.Boxes.size(), 1u);
    const auto& box = fx.dialogs.Boxes[0];
    EXPECT_EQ(box.Text, "Please, stop servers before close this application");
    EXPECT_EQ(box.Icon, platform::MsgIcon::Warning);
    EXPECT_EQ(box.Buttons, platform::MsgButtons::Ok);
    EXPECT_EQ(box.Title, "Tamix Launcher");
    EXPECT_FALSE(p().ExitRequested());
    EXPECT_TRUE(tray.Shown);
    EXPECT_NE(p().shell().m_frmSysTray(), nullptr);
    EXPECT_FALSE(fx.Setting("StartMinimized").has_value());
    EXPECT_TRUE(AnyTimerEnabled());
}

TEST_F(ShutdownTest, TheWindowsOwnCloseGoesTheSameWay) {
    Hold(0, "login-server");
    bool unloaded = false;
    fx.Get<controls::Window>("Principal").Unload.Connect([&] { unloaded = true; }).Release();
    EXPECT_FALSE(fx.Get<controls::Window>("Principal").RequestClose());
    EXPECT_FALSE(unloaded);
    p().supervision().Watcher(0).RecordForTesting().ProcessId = 0;
    EXPECT_TRUE(fx.Get<controls::Window>("Principal").RequestClose());
    EXPECT_TRUE(unloaded);
    EXPECT_TRUE(p().ExitRequested());
}

TEST_F(ShutdownTest, CloseWithNothingHeldRemovesTheIconSavesAndEnds) {
    fx.Get<controls::CheckBox>("SMinimized").Value(1);
    EXPECT_TRUE(p().shell().RequestClose());
    EXPECT_TRUE(fx.dialogs.Boxes.empty());
    EXPECT_FALSE(tray.Shown);
    EXPECT_EQ(tray.Deletes, 1);
    EXPECT_EQ(p().shell().m_frmSysTray(), nullptr);
    EXPECT_EQ(fx.Setting("StartMinimized"), "1");
    EXPECT_TRUE(p().ExitRequested());
    EXPECT_EQ(p().ExitCode(), 0);
    EXPECT_FALSE(AnyTimerEnabled());
}

TEST_F(ShutdownTest, UnloadAnsweredNoChangesNothingAndLogsNothing) {
    Hold(0, "login-server");
    fx.dialogs.Answers.push_back(MsgAnswer::No);
    const size_t logged = fx.LogTexts().size();
    p().shell().UnloadLauncher();
    ASSERT_EQ(fx.dialogs.Boxes.size(), 1u);
    const auto& box = fx.dialogs.Boxes[0];
    EXPECT_EQ(box.Text,
              "This option will stop the launcher without kill the server, is usefull to update the launcher "
              "version.\r\n\r\nWhen you start the launcher again, press Start and the components will be "
              "under control again.");
    EXPECT_EQ(box.Icon, platform::MsgIcon::Warning);
    EXPECT_EQ(box.Buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(box.DefaultButton, 1);
    EXPECT_EQ(fx.LogTexts().size(), logged);
    EXPECT_FALSE(p().ExitRequested());
    EXPECT_TRUE(tray.Shown);
    EXPECT_TRUE(fx.consoles.Shows.empty());
}

TEST_F(ShutdownTest, UnloadWithoutAnAnswerTakesTheDefaultNo) {
    p().shell().UnloadLauncher();
    EXPECT_FALSE(p().ExitRequested());
}

TEST_F(ShutdownTest, UnloadAnsweredYesLeavesTheServersRunningAndShowsTheirConsoles) {
    Hold(0, "login-server");
    Hold(1, "char-server");
    Hold(2, "map-server");
    fx.Get<controls::CheckBox>("SMinimized").Value(1);
    fx.dialogs.Answers.push_back(MsgAnswer::Yes);
    fx.Get<controls::Button>("Command1").PerformClick();

    ASSERT_FALSE(fx.LogTexts().empty());
    EXPECT_EQ(fx.LogTexts().back(), kUnloadedLine);
    EXPECT_EQ(fx.LogKinds().back(), LogKind::Error);
    EXPECT_FALSE(tray.Shown);
    ASSERT_EQ(fx.consoles.Shows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fx.consoles.Shows[i].Window, p().supervision().Record(i).ConsoleWindow);
        EXPECT_FALSE(fx.consoles.Shows[i].Hide);
    }
    EXPECT_EQ(fx.Setting("StartMinimized"), "1");
    EXPECT_TRUE(fx.processes.Terminated.empty());
    EXPECT_EQ(fx.processes.Table.size(), 3u);
    EXPECT_TRUE(p().ExitRequested());
    // Nothing ticks once the launcher is ending.
    EXPECT_FALSE(AnyTimerEnabled());
}

TEST_F(ShutdownTest, UnloadSkipsComponentsWithoutAKnownConsole) {
    Hold(1, "char-server");
    p().supervision().Watcher(1).RecordForTesting().ConsoleWindow = 0;
    Hold(2, "map-server");
    fx.dialogs.Answers.push_back(MsgAnswer::Yes);
    p().shell().UnloadLauncher();
    ASSERT_EQ(fx.consoles.Shows.size(), 1u);
    EXPECT_EQ(fx.consoles.Shows[0].Window, p().supervision().Record(2).ConsoleWindow);
}

TEST_F(ShutdownTest, UnloadButtonSitsInMainControl) {
    auto& button = fx.Get<controls::Button>("Command1");
    EXPECT_EQ(button.Caption(), "");
    EXPECT_EQ(button.ToolTip(), "Unload Launcher without stop the server. (Upgrade Launcher)");
    EXPECT_EQ(button.Place().tab, 1);
    EXPECT_EQ(button.Place().frame, "Main Control");
}

}  // namespace
}  // namespace tamix

namespace tamix {
namespace {

TEST(ShellLifetime, TimersThatOutliveTheWindowNoLongerReachTheShell) {
    testing::LauncherFixture fx;
    controls::ManualScheduler scheduler;
    testing::FakeTray tray;
    fx.platform.tray = &tray;
    {
        Principal principal(fx.platform, scheduler, fx.Root());
        principal.shell().SetupTray("S");
    }
    EXPECT_FALSE(tray.Shown);
    const size_t calls = tray.Modifies.size();
    scheduler.Advance(10000);
    EXPECT_EQ(tray.Modifies.size(), calls);
}

}  // namespace
}  // namespace tamix
