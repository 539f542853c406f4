#include "frontend/qt/run_qt.h"

#include <QApplication>
#include <QDialog>
#include <functional>
#include <memory>
#include <utility>

#include "base/product.h"
#include "commands/command_dialogs.h"
#include "commands/command_room.h"
#include "commands/control_link.h"
#include "controls/scheduler.h"
#include "frontend/qt/console_viewer.h"
#include "frontend/qt/lamp_pictures.h"
#include "frontend/qt/main_window.h"
#include "frontend/qt/qt_dialogs.h"
#include "frontend/qt/qt_tray.h"
#include "frontend/qt/scheduler_driver.h"
#include "frontend/qt/view_context.h"
#include "launcher/principal.h"
#include "launcher/run_launcher.h"
#include "launcher/start_up_release.h"
#include "platform/console_windows.h"
#include "platform/platform.h"
#include "platform/resident_pages.h"
#include "platform/termination_signals.h"
#include "shell/shell.h"

namespace tamix {

namespace {

// Qt's painting pool ends its threads 30 s after their last fill; what they held leaves free pages
// in the heap (the threads share it) that the start-up release came too early for.
constexpr int kTrimAfterPaintersMs = platform::kReleaseStartUpPagesAfterMs + 35000;

// A start-up box waits for someone at the screen; a signal during it answers it as its Esc key would,
// so that a session's or a service manager's end does not wait for the operator. The signal stays in
// the pipe: the loop's watch acts on it should the start-up go on.
void AnswerStartUpBoxesOnSignal(platform::TerminationSignals& termination, controls::Scheduler& loop) {
    const base::Waitable pipe = termination.Waitable();
    loop.Watch(pipe, [pipe, &loop] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            loop.Unwatch(pipe);  // the pipe stays readable: no box, no spinning
            return;
        }
        box->reject();
    });
}

// On SIGINT or SIGTERM the held servers are stopped and the launcher closes, once.
void WatchSignals(platform::TerminationSignals& termination, Principal& principal) {
    auto stopAndClose = [&termination, &principal, stopping = false]() mutable {
        // A second signal while the servers are being stopped changes nothing.
        if (!termination.Drain().termination || stopping || principal.ExitRequested()) {
            return;
        }
        stopping = true;
        principal.shell().StopServersAndClose();
    };
    principal.Scheduler().Watch(termination.Waitable(), std::move(stopAndClose));
}

// The main window, its dialogs, tray and console viewer, and the scheduler on Qt's loop.
class QtRun : public FrontEnd {
  public:
    QtRun(QApplication& app, platform::TerminationSignals& termination)
        : app_(app), termination_(termination) {}

    platform::Dialogs& Dialogs() override { return routedDialogs_; }
    platform::ConsoleViewer& Viewer() override { return viewer_; }
    platform::Tray* Tray() override { return &tray_; }

    void Attach(Principal& principal) override {
        checkExit_ = [&principal] {
            if (principal.ExitRequested()) {
                QCoreApplication::exit(principal.ExitCode());
            }
        };
        context_ = LauncherViewContext(principal);
        context_.afterAction = checkExit_;
        window_ = std::make_unique<MainWindow>(principal.Form(), context_);
        window_->AttachViewer(viewer_);
        commands_.Attach(principal);
        dialogs_.SetParent(window_.get());
        tray_.SetOwner(window_.get());
        tray_.SetStateWords(context_.stateWord);
        for (int i = 0; i < kComponentCount; ++i) {
            trayWords_.push_back(context_.onStateChange(i, [this] { tray_.StatesChanged(); }));
        }
        // As in console mode: timers a little apart share a wake-up of the event loop, and the lamps
        // change with the states, not on a timer.
        principal.Scheduler().Coalesce(controls::Scheduler::kCoarse);
        principal.shell().StopLampTimer();
        driver_ = std::make_unique<SchedulerDriver>(principal.Scheduler(), checkExit_);
        AnswerStartUpBoxesOnSignal(termination_, principal.Scheduler());
    }

    int Loop(Principal& principal) override {
        // A signal that came during the start-up is acted on once the loop runs; the driver calls
        // checkExit_ after it, as after every watch.
        WatchSignals(termination_, principal);
        // The settings key is known once start-up has run.
        ControlLink control(principal, commands_, checkExit_);
        control.Open();
        window_->Start();
        StartUpRelease release(principal.Scheduler(), kTrimAfterPaintersMs);
        return app_.exec();
    }

    void Detach(Principal& principal) override {
        principal.Scheduler().Unwatch(termination_.Waitable());
        commands_.Detach();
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
    std::vector<controls::Connection> trayWords_;
    QtConsoleViewer viewer_;
    CommandRoom commands_;
    CommandDialogs routedDialogs_{dialogs_, commands_};
    std::function<void()> checkExit_;
    ViewContext context_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<SchedulerDriver> driver_;
};

}  // namespace

int RunQt(int argc, char** argv, platform::Platform& platform, const std::string& appFolder) {
    // Before QApplication starts its event and bus threads.
    platform::ShareOneHeap();
    static int qtArgc = 0;
    qtArgc = argc;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(base::kProductName);
    // The launcher ends only by its own two ways; a closed console window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(LauncherIcon());

    platform::NoTerminationSignals noSignals;
    QtRun run(app, platform.terminationSignals != nullptr ? *platform.terminationSignals : noSignals);
    return RunLauncher(platform, appFolder, run);
}

}  // namespace tamix
