#include "frontend/qt/run_qt.h"

#include <QApplication>
#include <QPalette>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <chrono>
#include <functional>
#include <memory>

#include "controls/color.h"
#include "controls/scheduler.h"
#include "launcher/principal.h"
#include "frontend/qt/console_viewer.h"
#include "frontend/qt/main_window.h"
#include "frontend/qt/qt_dialogs.h"
#include "frontend/qt/qt_tray.h"
#include "frontend/qt/scheduler_driver.h"
#include "frontend/qt/view_context.h"
#include "platform/clock.h"
#include "platform/console_windows.h"
#include "platform/linux/signal_pipe.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace tamix {

namespace {

// Fusion draws the models' back colours on buttons and labels on every desktop.
void UseLauncherLook(QApplication& app) {
    if (QStyle* fusion = QStyleFactory::create("Fusion")) {
        QApplication::setStyle(fusion);
    }
    QPalette palette = app.palette();
    const QColor face = ToQColor(controls::colors::ButtonFace);
    palette.setColor(QPalette::Window, face);
    palette.setColor(QPalette::Button, face);
    QApplication::setPalette(palette);
}

controls::Scheduler::Clock SchedulerClock(platform::Platform& platform) {
    if (platform.clock) {
        platform::Clock* clock = platform.clock;
        return [clock] { return clock->TickMs(); };
    }
    return [] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    };
}

// On SIGINT or SIGTERM the held servers are stopped and the launcher closes, once.
std::unique_ptr<QSocketNotifier> WatchSignals(platform::SignalPipe& signalPipe, Principal& principal,
                                              const std::function<void()>& checkExit) {
    if (signalPipe.ReadFd() < 0) {
        return nullptr;
    }
    auto notifier = std::make_unique<QSocketNotifier>(signalPipe.ReadFd(), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [&signalPipe, &principal, checkExit, stopping = false]() mutable {
                         // A second signal while the servers are being stopped changes nothing.
                         if (!signalPipe.Drain() || stopping || principal.ExitRequested()) {
                             return;
                         }
                         stopping = true;
                         principal.shell().StopServersAndClose();
                         checkExit();
                     });
    return notifier;
}

}  // namespace

int RunQt(int argc, char** argv, platform::Platform& platform, const std::string& appFolder) {
    static int qtArgc = 0;
    qtArgc = argc;
    // Before anything runs: SIGINT and SIGTERM must not end the launcher with its servers unwatched.
    platform::SignalPipe signalPipe;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName("Tamix Launcher");
    // The launcher ends only by its own two ways; a closed console window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    UseLauncherLook(app);

    // These outlive the Principal: its tray object removes the icon when it goes.
    QtDialogs dialogs;
    QtTray tray;
    QtConsoleViewer viewer;
    if (!platform.dialogs) {
        platform.dialogs = &dialogs;
    }
    if (!platform.tray) {
        platform.tray = &tray;
    }
    if (platform.consoles) {
        platform.consoles->SetViewer(&viewer);
    }

    int exitCode = 0;
    {
        controls::Scheduler scheduler(SchedulerClock(platform));
        Principal principal(platform, scheduler, appFolder);
        std::function<void()> checkExit = [&principal] {
            if (principal.ExitRequested()) {
                QCoreApplication::exit(principal.ExitCode());
            }
        };
        ViewContext context;
        context.ending = [&principal] { return principal.ExitRequested(); };
        context.afterAction = checkExit;
        context.failed = [&principal](const std::string& handler, const std::string& what) {
            principal.HandlerFailed(handler, what);
        };

        MainWindow window(principal.Form(), context);
        dialogs.SetParent(&window);
        tray.SetOwner(&window);
        SchedulerDriver driver(scheduler, checkExit);

        principal.Load();
        if (!principal.ExitRequested()) {
            // Watched from here on: a signal that came during the start-up is acted on once the loop runs.
            auto signalWatch = WatchSignals(signalPipe, principal, checkExit);
            window.Start();
            const int loopCode = app.exec();
            exitCode = principal.ExitRequested() ? principal.ExitCode() : loopCode;
        } else {
            exitCode = principal.ExitCode();
        }
        window.hide();
        if (platform.consoles) {
            platform.consoles->SetViewer(nullptr);
        }
    }
    if (platform.dialogs == &dialogs) {
        platform.dialogs = nullptr;
    }
    if (platform.tray == &tray) {
        platform.tray = nullptr;
    }
    return exitCode;
}

}  // namespace tamix
