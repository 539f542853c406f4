// Each tab drawn on a real X server: the test runs itself again under xvfb-run and grabs the screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QImage>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "frontend/qt/main_window.h"
#include "qt_test_app.h"
#include "support/launcher_fixture.h"

namespace tamix {
namespace {

constexpr const char* kChildTest = "XvfbScreenshot.EachTabIsDrawn";

std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = dir + "/" + name;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return "";
}

// Distinct colours of an image, counted up to a limit.
size_t DistinctColours(const QImage& image, size_t limit) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            colours.insert(image.pixel(x, y));
            if (colours.size() >= limit)
                return colours.size();
        }
    }
    return colours.size();
}

TEST(XvfbScreenshot, EachTabIsDrawn) {
    if (!std::getenv("TAMIX_GUI_ON_X")) {
        GTEST_SKIP() << "runs under xvfb-run, started by XvfbScreenshot.UnderAVirtualXServer";
    }
    testing::QtTestApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    testing::LauncherFixture fx;
    fx.Load();
    ViewContext context;
    MainWindow window(fx.principal().Form(), context);
    window.resize(760, 520);
    window.Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString out = QString(TAMIX_BINARY_DIR) + "/gui-screenshots";
    QDir().mkpath(out);
    for (int tab = 0; tab < window.Tabs()->count(); ++tab) {
        window.Tabs()->setCurrentIndex(tab);
        QTest::qWait(150);
        const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
        ASSERT_FALSE(shot.isNull());
        shot.save(out + QString("/tab%1.png").arg(tab));
        EXPECT_GE(shot.width(), 700);
        // A blank or unpainted window has one or two colours; a drawn tab has text, frames, widgets.
        EXPECT_GE(DistinctColours(shot, 8), 8u) << "tab " << tab;
    }
}

TEST(XvfbScreenshot, UnderAVirtualXServer) {
    if (std::getenv("TAMIX_GUI_ON_X"))
        GTEST_SKIP() << "already under X";
    const std::string xvfbRun = FindInPath("xvfb-run");
    if (xvfbRun.empty())
        GTEST_SKIP() << "xvfb-run is not installed";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = std::string("--gtest_filter=") + kChildTest;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("TAMIX_GUI_ON_X", "1", 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::execl(xvfbRun.c_str(), "xvfb-run", "-a", "-s", "-screen 0 1024x768x24", self.c_str(),
                filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the screenshot run did not end in time";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the screenshot run under xvfb-run failed";
}

}  // namespace
}  // namespace tamix
