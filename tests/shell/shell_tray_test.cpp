#include <gtest/gtest.h>

#include "controls/window.h"
#include "shell/shell.h"
#include "support/fake_tray.h"
#include "support/launcher_fixture.h"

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
    ASSERT_EQ(icon->MenuItems().size(), 1u);
    EXPECT_EQ(icon->MenuItems()[0].Caption, "&Show");
    EXPECT_EQ(icon->MenuItems()[0].Tag, "open");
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

TEST_F(ShellTrayTest, RightPressOpensTheMenuWithShowInBoldLeftClickDoesNothing) {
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
    shell().m_frmSysTray()->AddMenuItem("Other", "other");
    window().WindowState(WinState::Minimized);
    tray.Choose(1);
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

}  // namespace
}  // namespace tamix
