// The notification-area icon of a launcher of fakes, on the run's X display.
#include "frontend/win32/win32_tray.h"

#include <gtest/gtest.h>

#include "controls/controls.h"
#include "platform/win32/system/wide_text.h"
#include "win32_test_window.h"

namespace tamix::win32 {
namespace {

constexpr UINT kIconMessage = WM_APP + 10;

class Win32TrayTest : public testing::Win32WindowTest {
  protected:
    void BeforeLoad() override { fx.platform.tray = &tray; }
    void TearDown() override {
        testing::Win32WindowTest::TearDown();
        fx.Destroy();
    }
    void Mouse(UINT message) {
        ::SendMessageW(tray.MessageWindow(), kIconMessage, 1, message);
        Pump();
    }

    Win32Tray tray;
};

TEST_F(Win32TrayTest, TheIconIsAddedWithTheServersNameAndTheLampPicture) {
    ASSERT_TRUE(tray.Added()) << "Shell_NotifyIconW(NIM_ADD) failed";
    EXPECT_EQ(base::Narrow(tray.ShownTip()).rfind("[TestServer] - Tamix Launcher", 0), 0u)
        << base::Narrow(tray.ShownTip());
    EXPECT_GE(tray.Picture(), 0);
    // The lamps follow the servers.
    const int before = tray.Picture();
    ::SendMessageW(window->ControlOf("bStart(3)"), BM_CLICK, 0, 0);
    Pump();
    fx.Advance(3000);
    Pump();
    EXPECT_NE(tray.Picture(), before);
    // Explorer started again: the icon goes back as it was.
    ::SendMessageW(tray.MessageWindow(), ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(tray.Added());
}

TEST_F(Win32TrayTest, ADoubleClickBringsTheWindowBack) {
    auto& model = Get<controls::Window>("Principal");
    model.Visible(false);
    Pump();
    ASSERT_FALSE(::IsWindowVisible(window->Hwnd()));
    Mouse(WM_LBUTTONDOWN);
    Mouse(WM_LBUTTONUP);
    Mouse(WM_LBUTTONDBLCLK);
    EXPECT_TRUE(model.Visible());
    EXPECT_TRUE(::IsWindowVisible(window->Hwnd()));
}

TEST_F(Win32TrayTest, MinimizedTheWindowGoesToTheTrayAndComesBackNormal) {
    ASSERT_TRUE(tray.Available());
    auto& model = Get<controls::Window>("Principal");
    // The operator minimizes: with a notification area the window goes there.
    ::ShowWindow(window->Hwnd(), SW_MINIMIZE);
    Pump();
    Pump();
    EXPECT_FALSE(model.Visible());
    EXPECT_FALSE(::IsWindowVisible(window->Hwnd()));
    Mouse(WM_LBUTTONDBLCLK);
    Pump();
    EXPECT_TRUE(::IsWindowVisible(window->Hwnd()));
    EXPECT_FALSE(::IsIconic(window->Hwnd()));
    EXPECT_EQ(model.WindowState(), controls::WinState::Normal);
}

TEST_F(Win32TrayTest, TheMenuHasShowFirstAndItsStartAllStartsTheServers) {
    tray.ChooseNextMenuEntry(1);
    Mouse(WM_RBUTTONDOWN);
    Mouse(WM_RBUTTONUP);
    ASSERT_GE(tray.LastMenu().size(), 5u);
    const char* captions[] = {"&Show", "Start All", "Stop All", "About", "Quit"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(tray.LastMenu()[i].Caption, captions[i]);
    }
    EXPECT_EQ(fx.processes.Spawns.size(), 3u);
}

TEST(Win32TrayToolTip, TheTipThenOneLinePerServer) {
    EXPECT_EQ(TrayToolTip("[S] - Tamix Launcher", nullptr), "[S] - Tamix Launcher");
    EXPECT_EQ(
        TrayToolTip("[S] - Tamix Launcher", [](int i) { return std::string(i == 1 ? "Frozen" : "Running"); }),
        "[S] - Tamix Launcher\nLogin: Running\nChar: Frozen\nMap: Running");
}

}  // namespace
}  // namespace tamix::win32
