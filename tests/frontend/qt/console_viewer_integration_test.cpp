// "Show Map" on a real server process: its console window follows the capture file live.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QTest>
#include <filesystem>
#include <fstream>

#include "frontend/qt/console_viewer.h"
#include "platform/console_capture.h"
#include "platform/linux/linux_supervision_platform.h"
#include "platform/processes.h"
#include "qt_test_app.h"
#include "support/server_root_files.h"

#ifdef TAMIX_STANDIN_BIN

namespace tamix {
namespace {

namespace fs = std::filesystem;

TEST(ConsoleViewerIntegration, ShowsARunningServersConsoleAndHidesItAgain) {
    testing::QtTestApp();
    // What still runs from the root is killed by pid before its folder goes.
    testing::ServerRootFiles files(
        {.prefix = "tamix-viewer", .standIn = TAMIX_STANDIN_BIN, .serverConf = false});
    const fs::path root = files.Root();
    files.Write("conf/map_athena.conf", "map_ip: 127.0.0.1\nmap_port: 0\n");
    const std::string capture = platform::ConsoleCaptureFile(root.string() + "/", "map-server");

    auto processes = platform::MakeLinuxProcesses();
    QtConsoleViewer viewer;
    auto consoles = platform::MakeLinuxConsoleWindows(&viewer);
    // The server reads conf/ from its working directory, which it takes from this process.
    const fs::path folder = fs::current_path();
    fs::current_path(root);
    const platform::SpawnResult started = processes->Spawn((root / "map-server").string(), capture);
    fs::current_path(folder);
    ASSERT_NE(started.Pid, 0u) << started.Error;

    const uint32_t window = consoles->FindProcessWindow(started.Pid);
    ASSERT_NE(window, 0u);
    consoles->ShowWindow(window, false);
    ConsoleWindowView* view = viewer.View(window);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->windowTitle(), "map-server");
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->toPlainText().contains("map-server is ready"); }, 5000))
        << view->toPlainText().toStdString();

    // Lines the server writes later appear while the window is shown.
    std::ofstream(capture, std::ios::app) << "later line\n";
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->toPlainText().contains("later line"); }, 3000));

    consoles->ShowWindow(window, true);
    EXPECT_FALSE(view->isVisible());

    ::kill(static_cast<pid_t>(started.Pid), SIGKILL);
    static_cast<void>(QTest::qWaitFor(
        [&] {
            processes->Reap();
            return ::kill(static_cast<pid_t>(started.Pid), 0) != 0;
        },
        2000));
}

}  // namespace
}  // namespace tamix

#endif
