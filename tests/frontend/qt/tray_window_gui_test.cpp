// Minimising to the tray, the tray's way back, and "Start Minimized", through the real window.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "controls/window.h"
#include "frontend/qt/main_window.h"
#include "qt_test_app.h"
#include "support/fake_tray.h"
#include "support/launcher_fixture.h"

namespace tamix {
namespace {

class TrayWindowGuiTest : public ::testing::Test {
  protected:
    void Open() {
        testing::QtTestApp();
        fx.platform.tray = &tray;
        fx.Load();
        window = std::make_unique<MainWindow>(fx.principal().Form(), ViewContext{});
        window->Start();
        QCoreApplication::processEvents();
    }
    controls::Window& model() { return fx.Get<controls::Window>("Principal"); }

    testing::FakeTray tray;
    testing::LauncherFixture fx;
    std::unique_ptr<MainWindow> window;
};

TEST_F(TrayWindowGuiTest, MinimisingHidesTheWindowAndADoubleClickOnTheIconBringsItBack) {
    Open();
    ASSERT_TRUE(window->isVisible());
    window->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    EXPECT_EQ(model().WindowState(), controls::WinState::Minimized);
    EXPECT_FALSE(window->isVisible());

    tray.Mouse(platform::TrayMouseEvent::LeftDoubleClick);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
}

TEST_F(TrayWindowGuiTest, WithoutANotificationAreaMinimisingKeepsTheWindow) {
    tray.HasNotificationArea = false;
    Open();
    window->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    EXPECT_EQ(model().WindowState(), controls::WinState::Minimized);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(TrayWindowGuiTest, StartMinimizedComesUpWithOnlyTheIcon) {
    fx.SetSetting("StartMinimized", "1");
    Open();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(tray.Shown);
    EXPECT_EQ(tray.Icon.Tip, "[TestServer] - Tamix Launcher");
    tray.Mouse(platform::TrayMouseEvent::LeftDoubleClick);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(model().WindowState(), controls::WinState::Normal);
}

TEST_F(TrayWindowGuiTest, TheWindowIconFollowsTheLampPicture) {
    Open();
    fx.principal().Components[0].Status = ComponentStatus::Running;
    fx.principal().Components[1].Status = ComponentStatus::Running;
    fx.principal().Components[2].Status = ComponentStatus::Alarm;
    fx.Advance(2000);
    QCoreApplication::processEvents();
    EXPECT_EQ(model().Icon(), 3);
    EXPECT_EQ(tray.Icon.Icon, platform::TrayIconHandleOfPicture(3));
    EXPECT_FALSE(window->windowIcon().isNull());
}

}  // namespace
}  // namespace tamix
