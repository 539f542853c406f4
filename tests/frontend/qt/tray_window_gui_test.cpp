// Minimising to the tray, the tray's way back, and "Start Minimized", through the real window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "controls/window.h"
#include "frontend/qt/main_window.h"
#include "launcher/principal.h"
#include "qt_test_app.h"
#include "shell/shell.h"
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

// The operator's place and size survive a trip to the tray and a restart, saved per installation.
TEST_F(TrayWindowGuiTest, PlaceAndSizeComeBackFromTheTrayAndFromTheSettings) {
    Open();
    window->resize(window->minimumSizeHint() + QSize(20, 40));
    window->move(20, 90);
    QCoreApplication::processEvents();
    ASSERT_TRUE(testing::QtTestApp().primaryScreen()->availableGeometry().contains(window->frameGeometry()));
    const QRect placed = window->geometry();
    const QPoint corner = window->pos();
    window->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    ASSERT_FALSE(window->isVisible());
    tray.Mouse(platform::TrayMouseEvent::LeftDoubleClick);
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), placed);

    ASSERT_TRUE(fx.principal().shell().RequestClose());
    EXPECT_EQ(fx.Setting("WindowLeft"), std::to_string(corner.x()));
    EXPECT_EQ(fx.Setting("WindowTop"), std::to_string(corner.y()));
    EXPECT_EQ(fx.Setting("WindowWidth"), std::to_string(placed.width()));
    EXPECT_EQ(fx.Setting("WindowHeight"), std::to_string(placed.height()));

    // The next launcher of the installation opens where this one was.
    window.reset();
    fx.Destroy();
    Open();
    EXPECT_EQ(window->geometry(), placed);
}

// Moved by the window manager (its frame, not the widget's own move), the window comes back from
// the tray exactly there.
TEST_F(TrayWindowGuiTest, AMovedWindowComesBackFromTheTrayWhereItWasMoved) {
    Open();
    ASSERT_TRUE(window->windowHandle());
    window->resize(window->minimumSizeHint() + QSize(20, 20));
    window->windowHandle()->setFramePosition(QPoint(30, 120));
    QCoreApplication::processEvents();
    const QRect moved = window->frameGeometry();
    ASSERT_EQ(moved.topLeft(), QPoint(30, 120));
    ASSERT_TRUE(testing::QtTestApp().primaryScreen()->availableGeometry().contains(moved));
    for (int trip = 0; trip < 2; ++trip) {
        SCOPED_TRACE(trip);
        window->setWindowState(Qt::WindowMinimized);
        QCoreApplication::processEvents();
        ASSERT_FALSE(window->isVisible());
        tray.Mouse(platform::TrayMouseEvent::LeftDoubleClick);
        QCoreApplication::processEvents();
        ASSERT_TRUE(window->isVisible());
        EXPECT_EQ(window->frameGeometry(), moved);
    }
}

// A size saved on a bigger screen (or at another scale) opens inside this one, title bar on it.
TEST_F(TrayWindowGuiTest, ASavedSizeLargerThanTheScreenIsFittedInsideIt) {
    const QRect available = testing::QtTestApp().primaryScreen()->availableGeometry();
    fx.SetSetting("WindowLeft", std::to_string(available.left() + 40));
    fx.SetSetting("WindowTop", std::to_string(available.top() + 30));
    fx.SetSetting("WindowWidth", std::to_string(available.width() + 400));
    fx.SetSetting("WindowHeight", std::to_string(available.height() + 300));
    Open();
    ASSERT_TRUE(window->isVisible());
    const QRect placed = window->frameGeometry();
    EXPECT_TRUE(available.contains(placed))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    EXPECT_EQ(placed.width(), available.width());
    EXPECT_EQ(placed.height(), available.height());
}

// A place on no screen (a monitor that has gone) or no number leaves the placing to the desktop.
TEST_F(TrayWindowGuiTest, SavedPlacesOffEveryScreenOrNotNumbersAreNotUsed) {
    struct Case {
        const char* left;
        const char* width;
    } cases[] = {{"-30000", "640"}, {"100", "wide"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        fx.SetSetting("WindowLeft", c.left);
        fx.SetSetting("WindowTop", "100");
        fx.SetSetting("WindowWidth", c.width);
        fx.SetSetting("WindowHeight", "480");
        Open();
        EXPECT_TRUE(window->isVisible());
        EXPECT_GT(window->x(), -1000);
        window.reset();
        fx.Destroy();
    }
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
    fx.principal().shell().statusLight().StatusSource(
        [](int i) { return i < 2 ? ComponentStatus::Running : ComponentStatus::Alarm; });
    fx.Advance(2000);
    QCoreApplication::processEvents();
    EXPECT_EQ(model().Icon(), 3);
    EXPECT_EQ(tray.Icon.Icon, platform::TrayIconHandleOfPicture(3));
    EXPECT_FALSE(window->windowIcon().isNull());
}

}  // namespace
}  // namespace tamix
