#include "frontend/qt/run_qt.h"

#include <QApplication>
#include <QPalette>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <functional>
#include <memory>

#include "base/product.h"
#include "controls/color.h"
#include "controls/scheduler.h"
#include "launcher/principal.h"
#include "launcher/run_launcher.h"
#include "frontend/qt/console_viewer.h"
#include "frontend/qt/main_window.h"
#include "frontend/qt/qt_dialogs.h"
#include "frontend/qt/qt_tray.h"
#include "frontend/qt/scheduler_driver.h"
#include "frontend/qt/view_context.h"
#include "platform/console_windows.h"
#include "platform/termination_signals.h"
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

// On SIGINT or SIGTERM the held servers are stopped and the launcher closes, once.
std::unique_ptr<QSocketNotifier> WatchSignals(platform::TerminationSignals& termination, Principal& principal,
                                              const std::function<void()>& checkExit) {
    if (termination.ReadFd() < 0) {
        return nullptr;
    }
    auto notifier = std::make_unique<QSocketNotifier>(termination.ReadFd(), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [&termination, &principal, checkExit, stopping = false]() mutable {
                         // A second signal while the servers are being stopped changes nothing.
                         if (!termination.Drain() || stopping || principal.ExitRequested()) {
                             return;
                         }
                         stopping = true;
                         principal.shell().StopServersAndClose();
                         checkExit();
                     });
    return notifier;
}

// The main window, its dialogs, tray and console viewer, and the scheduler on Qt's loop.
class QtRun : public FrontEnd {
  public:
    QtRun(QApplication& app, platform::TerminationSignals& termination) : app_(app), termination_(termination) {}

    platform::Dialogs& Dialogs() override { return dialogs_; }
    platform::ConsoleViewer& Viewer() override { return viewer_; }
    platform::Tray* Tray() override { return &tray_; }

    void Attach(Principal& principal) override {
        checkExit_ = [&principal] {
            if (principal.ExitRequested()) {
                QCoreApplication::exit(principal.ExitCode());
            }
        };
        context_.ending = [&principal] { return principal.ExitRequested(); };
        context_.afterAction = checkExit_;
        context_.failed = [&principal](const std::string& handler, const std::string& what) {
            principal.HandlerFailed(handler, what);
        };
        window_ = std::make_unique<MainWindow>(principal.Form(), context_);
        dialogs_.SetParent(window_.get());
        tray_.SetOwner(window_.get());
        driver_ = std::make_unique<SchedulerDriver>(principal.Scheduler(), checkExit_);
    }

    int Loop(Principal& principal) override {
        // Watched from here on: a signal that came during the start-up is acted on once the loop runs.
        auto signalWatch = WatchSignals(termination_, principal, checkExit_);
        window_->Start();
        return app_.exec();
    }

    void Detach(Principal&) override {
        window_->hide();
        driver_.reset();
        window_.reset();
    }

  private:
    QApplication& app_;
    platform::TerminationSignals& termination_;
    // These outlive the Principal: its tray object removes the icon when it goes.
    QtDialogs dialogs_;
    QtTray tray_;
    QtConsoleViewer viewer_;
    std::function<void()> checkExit_;
    ViewContext context_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<SchedulerDriver> driver_;
};

}  // namespace

int RunQt(int argc, char** argv, platform::Platform& platform, const std::string& appFolder) {
    static int qtArgc = 0;
    qtArgc = argc;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(base::kProductName);
    // The launcher ends only by its own two ways; a closed console window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    UseLauncherLook(app);

    platform::NoTerminationSignals noSignals;
    QtRun run(app, platform.terminationSignals != nullptr ? *platform.terminationSignals : noSignals);
    return RunLauncher(platform, appFolder, run);
}

}  // namespace tamix
