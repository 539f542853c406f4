#include <gtest/gtest.h>

#include "controls/button.h"
#include "controls/window.h"
#include "shell/shell.h"
#include "supervision/supervision.h"
#include "support/fake_tray.h"
#include "support/launcher_fixture.h"
#include "support/server_names.h"

namespace tamix {
namespace {

using controls::WinState;

class ShellTrayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fx.platform.tray = &tray;
        fx.Make();
        window().Visible(true);
        window().ActivateRequested.Connect([this] { ++activations; }).Release();
    }
    Shell& shell() { return fx.principal().shell(); }
    controls::Window& window() { return fx.Get<controls::Window>("Principal"); }

    testing::FakeTray tray;
    testing::LauncherFixture fx;
    int activations = 0;
};

TEST_F(ShellTrayTest, SetupTrayMakesTheIconWithItsMenuTipAndGreyLamps) {
    shell().SetupTray("MyServer");
    ASSERT_TRUE(tray.Shown);
    frmSysTray* icon = shell().m_frmSysTray();
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->MenuItems().size(), 5u);
    EXPECT_EQ(icon->MenuItems()[0].Caption, "&Show");
    EXPECT_EQ(icon->MenuItems()[0].Tag, "open");
    EXPECT_EQ(icon->MenuItems()[1].Caption, "Start All");
    EXPECT_EQ(icon->MenuItems()[2].Caption, "Stop All");
    EXPECT_EQ(icon->MenuItems()[3].Caption, "About");
    EXPECT_EQ(icon->MenuItems()[4].Caption, "Quit");
    EXPECT_EQ(icon->DefaultMenuIndex(), 0);
    EXPECT_EQ(tray.Icon.Tip, "[MyServer] - Tamix Launcher");
    EXPECT_EQ(tray.Icon.Icon, platform::TrayIconHandleOfPicture(8));
    EXPECT_EQ(window().Icon(), 8);
}

TEST_F(ShellTrayTest, SetTrayIconWithoutTrayStillSetsTheWindowIcon) {
    shell().SetTrayIcon(5);
    EXPECT_EQ(window().Icon(), 5);
    EXPECT_TRUE(tray.Modifies.empty());
}

TEST_F(ShellTrayTest, RightPressOpensTheMenuWithShowInBoldLeftClickOpensNoMenu) {
    shell().SetupTray("S");
    tray.Mouse(platform::TrayMouseEvent::LeftDown);
    tray.Mouse(platform::TrayMouseEvent::LeftUp);
    EXPECT_TRUE(tray.Popups.empty());
    tray.Mouse(platform::TrayMouseEvent::RightDown);
    ASSERT_EQ(tray.Popups.size(), 1u);
    EXPECT_EQ(tray.Popups[0].DefaultIndex, 0);
    EXPECT_EQ(tray.Popups[0].Items[0].Caption, "&Show");
    tray.Mouse(platform::TrayMouseEvent::RightUp);
    EXPECT_EQ(tray.Popups.size(), 1u);
}

TEST_F(ShellTrayTest, MinimisingHidesTheWindowAndADoubleClickBringsItBackNormal) {
    shell().SetupTray("S");
    window().WindowState(WinState::Minimized);
    EXPECT_FALSE(window().Visible());
    for (platform::TrayMouseEvent message :
         {platform::TrayMouseEvent::LeftDoubleClick, platform::TrayMouseEvent::RightDoubleClick}) {
        window().WindowState(WinState::Minimized);
        tray.Mouse(message);
        EXPECT_EQ(window().WindowState(), WinState::Normal);
        EXPECT_TRUE(window().Visible());
    }
    EXPECT_EQ(activations, 0);
}

TEST_F(ShellTrayTest, ASingleClickRestoresAndBringsToFront) {
    shell().SetupTray("S");
    window().WindowState(WinState::Minimized);
    ASSERT_FALSE(window().Visible());
    tray.Mouse(platform::TrayMouseEvent::LeftDown);
    tray.Mouse(platform::TrayMouseEvent::LeftUp);
    EXPECT_EQ(window().WindowState(), WinState::Normal);
    EXPECT_TRUE(window().Visible());
    EXPECT_EQ(activations, 1);
}

TEST_F(ShellTrayTest, ShowFromTheMenuRestoresAndBringsToFront) {
    shell().SetupTray("S");
    window().WindowState(WinState::Minimized);
    tray.Choose(0);
    EXPECT_EQ(window().WindowState(), WinState::Normal);
    EXPECT_TRUE(window().Visible());
    EXPECT_EQ(activations, 1);
}

TEST_F(ShellTrayTest, AnotherMenuKeyDoesNothing) {
    shell().SetupTray("S");
    const int other = shell().m_frmSysTray()->AddMenuItem("Other", "other");
    window().WindowState(WinState::Minimized);
    tray.Choose(other);
    EXPECT_EQ(window().WindowState(), WinState::Minimized);
    EXPECT_FALSE(window().Visible());
}

TEST_F(ShellTrayTest, WithoutANotificationAreaMinimisingLeavesTheWindowReachable) {
    tray.HasNotificationArea = false;
    window().WindowState(WinState::Minimized);
    EXPECT_TRUE(window().Visible());
    EXPECT_EQ(window().WindowState(), WinState::Minimized);
}

TEST_F(ShellTrayTest, MaximisingKeepsTheWindowVisible) {
    window().Visible(false);
    window().WindowState(WinState::Maximized);
    EXPECT_TRUE(window().Visible());
}

// The menu's Start All, Stop All and Quit are the window's own presses and close.
TEST(ShellTrayMenuTest, StartAllStopAllAndQuitActAsTheWindowsButtonsAndClose) {
    testing::FakeTray tray;
    testing::LauncherFixture fx;
    fx.platform.tray = &tray;
    for (const std::string& exe : testing::kExe) {
        fx.AddExecutable(exe);
    }
    fx.Advance(100000);
    fx.Load();
    frmSysTray* icon = fx.principal().shell().m_frmSysTray();
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->MenuItems().size(), 5u);
    auto held = [&](int i) { return fx.principal().supervision().Record(i).ProcessId != 0; };
    constexpr int kAbout = 3, kQuit = 4;

    // About says the version and where the settings and the daily logs are.
    tray.Choose(kAbout);
    ASSERT_EQ(fx.dialogs.Boxes.size(), 1u);
    const std::string about = fx.dialogs.Boxes[0].Text;
    EXPECT_EQ(about.rfind("Tamix Launcher v.", 0), 0u) << about;
    EXPECT_NE(about.find("\nServer root: " + fx.principal().ServerRoot + "\n"), std::string::npos) << about;
    EXPECT_NE(about.find("\nSettings: "), std::string::npos) << about;
    EXPECT_NE(about.find("\nLog files: " + fx.principal().AppFolder() + " "), std::string::npos) << about;
    EXPECT_EQ(fx.dialogs.Boxes[0].Icon, platform::MsgIcon::Information);

    tray.Choose(1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(held(i)) << i;
    }
    EXPECT_EQ(fx.Get<controls::Button>("bStart", 0).Caption(), "Stop");

    // Quit while servers are held is refused, as the window's close is.
    tray.Choose(kQuit);
    EXPECT_FALSE(fx.principal().ExitRequested());
    EXPECT_TRUE(held(0));

    tray.Choose(2);
    fx.Advance(16000);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(held(i)) << i;
    }
    tray.Choose(kQuit);
    EXPECT_TRUE(fx.principal().ExitRequested());
}

}  // namespace
}  // namespace tamix
