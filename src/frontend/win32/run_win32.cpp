#include "frontend/win32/run_win32.h"

#include <functional>
#include <memory>
#include <vector>

#include "commands/command_dialogs.h"
#include "commands/command_room.h"
#include "commands/control_link.h"
#include "controls/scheduler.h"
#include "core/component.h"
#include "frontend/win32/main_window.h"
#include "frontend/win32/message_loop.h"
#include "frontend/win32/win32_dialogs.h"
#include "frontend/win32/win32_tray.h"
#include "launcher/principal.h"
#include "launcher/run_launcher.h"
#include "launcher/start_up_release.h"
#include "platform/console_windows.h"
#include "platform/platform.h"
#include "platform/termination_signals.h"
#include "shell/shell.h"

namespace tamix::win32 {

namespace {

// The servers' own console windows are what Show shows on Windows: nothing to draw here.
class NoViewer : public platform::ConsoleViewer {
  public:
    void Show(uint32_t, const std::string&, const std::string&) override {}
    void Hide(uint32_t) override {}
};

// A start-up box waits for someone at the screen; a termination during it answers it as its Esc key
// would, so that a session's end does not wait for the operator. The event stays set: the loop's
// watch acts on it should the start-up go on.
void AnswerStartUpBoxesOnSignal(platform::TerminationSignals& termination, controls::Scheduler& loop) {
    const base::Waitable signal = termination.Waitable();
    if (!signal.Valid()) {
        return;
    }
    loop.Watch(signal, [signal, &loop] {
        if (Win32Dialogs::AnswerOpenBoxes() == 0) {
            loop.Unwatch(signal);  // no box, no spinning
        }
    });
}

// On a termination the held servers are stopped and the launcher closes, once.
void WatchSignals(platform::TerminationSignals& termination, Principal& principal) {
    const base::Waitable signal = termination.Waitable();
    if (!signal.Valid()) {
        return;
    }
    auto stopAndClose = [&termination, &principal, stopping = false]() mutable {
        // A second one while the servers are being stopped changes nothing.
        if (!termination.Drain().termination || stopping || principal.ExitRequested()) {
            return;
        }
        stopping = true;
        principal.shell().StopServersAndClose();
    };
    principal.Scheduler().Watch(signal, std::move(stopAndClose));
}

// The main window, its dialogs and tray, and the scheduler on the window's message loop.
class Win32Run : public FrontEnd {
  public:
    explicit Win32Run(platform::TerminationSignals& termination) : termination_(termination) {}

    platform::Dialogs& Dialogs() override { return routedDialogs_; }
    platform::ConsoleViewer& Viewer() override { return viewer_; }
    platform::Tray* Tray() override { return &tray_; }

    void Attach(Principal& principal) override {
        context_ = LauncherViewContext(principal);
        window_ = std::make_unique<MainWindow>(principal.Form(), context_);
        commands_.Attach(principal);
        dialogs_.SetOwner(window_->Hwnd());
        tray_.SetOwner(window_->Hwnd());
        tray_.SetStateWords(context_.stateWord);
        for (int i = 0; i < kComponentCount; ++i) {
            trayWords_.push_back(context_.onStateChange(i, [this] { tray_.StatesChanged(); }));
        }
        // As in console mode: timers a little apart share a wake-up of the loop, and the lamps
        // change with the states, not on a timer.
        principal.Scheduler().Coalesce(controls::Scheduler::kCoarse);
        principal.shell().StopLampTimer();
        // Start-up boxes come before the loop runs: their modal loops serve the scheduler too.
        startUpLoop_ = std::make_unique<MessageLoop>(
            principal.Scheduler(), [] { return true; }, nullptr, nullptr);
        AnswerStartUpBoxesOnSignal(termination_, principal.Scheduler());
    }

    int Loop(Principal& principal) override {
        startUpLoop_.reset();
        // A termination that came during the start-up is acted on once the loop runs.
        WatchSignals(termination_, principal);
        // The settings key is known once start-up has run.
        ControlLink control(principal, commands_);
        control.Open();
        window_->Start();
        MainWindow& window = *window_;
        MessageLoop loop(
            principal.Scheduler(), [&principal] { return principal.ExitRequested(); },
            [&window](MSG& message) { return window.PreTranslate(message); }, nullptr);
        StartUpRelease release(principal.Scheduler());
        const int code = loop.Run();
        return principal.ExitRequested() ? principal.ExitCode() : code;
    }

    void Detach(Principal& principal) override {
        if (termination_.Waitable().Valid()) {
            principal.Scheduler().Unwatch(termination_.Waitable());
        }
        commands_.Detach();
        if (window_) {
            ::ShowWindow(window_->Hwnd(), SW_HIDE);
        }
        startUpLoop_.reset();
        trayWords_.clear();
        dialogs_.SetOwner(nullptr);
        tray_.SetOwner(nullptr);
        window_.reset();
    }

  private:
    platform::TerminationSignals& termination_;
    // These outlive the Principal: its tray object removes the icon when it goes.
    Win32Dialogs dialogs_;
    Win32Tray tray_;
    std::vector<controls::Connection> trayWords_;
    NoViewer viewer_;
    CommandRoom commands_;
    CommandDialogs routedDialogs_{dialogs_, commands_};
    ViewContext context_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<MessageLoop> startUpLoop_;
};

}  // namespace

int RunWin32(platform::Platform& platform, const std::string& appFolder) {
    INITCOMMONCONTROLSEX common{};
    common.dwSize = sizeof(common);
    common.dwICC = ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&common);
    platform::NoTerminationSignals noSignals;
    Win32Run run(platform.terminationSignals != nullptr ? *platform.terminationSignals : noSignals);
    return RunLauncher(platform, appFolder, run);
}

}  // namespace tamix::win32
