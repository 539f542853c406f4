// The two ways of leaving, the window's close and the unload button, and the end on a signal.
#include <utility>

#include "base/product.h"
#include "controls/form.h"
#include "controls/scheduler.h"
#include "controls/window.h"
#include "core/launcher_state.h"
#include "core/settings_store.h"
#include "platform/console_windows.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace tamix {

namespace {

constexpr const char* kStopServersFirst = "Please, stop servers before close this application";
constexpr const char* kUnloadQuestion =
    "This option will stop the launcher without kill the server, is usefull to update the launcher "
    "version.\r\n\r\nWhen you start the launcher again, press Start and the components will be under "
    "control again.";
constexpr const char* kUnloadedLine = "Launcher unloaded from memory! (server still running)";

}  // namespace

bool Shell::AnyComponentHeld() const {
    uint64_t sum = 0;
    for (int i = 0; i < kComponentCount; ++i) {
        sum += servers_.ProcessId(i);
    }
    return sum > 0;
}

bool Shell::RequestClose() {
    if (controls::Window* window = MainWindow()) {
        return window->RequestClose();
    }
    // Without a window nothing raises the two events, so their handlers are called here in the
    // same order: first the check that may refuse, then the unload if it did not.
    bool cancel = false;
    OnQueryUnload(cancel);
    if (!cancel) {
        OnUnload();
    }
    return !cancel;
}

void Shell::OnQueryUnload(bool& cancel) {
    if (!AnyComponentHeld()) {
        return;
    }
    state_.Services().dialogs.MsgBox(kStopServersFirst, platform::MsgIcon::Warning, platform::MsgButtons::Ok,
                                     0, base::kProductName);
    cancel = true;
}

void Shell::OnUnload() {
    if (std::exchange(leaving_, true)) {
        return;
    }
    servers_.AfterStops([this] {
        UnloadTray();
        settings_.SaveSettings();
        network_.StopWinsock();
        EndLauncher();
    });
}

void Shell::EndLauncher() {
    // Once the launcher is ending no timer may tick again, whatever the front end does meanwhile.
    for (controls::Timer* timer : state_.Scheduler().Timers()) {
        timer->Enabled(false);
    }
    state_.RequestExit(0);
}

void Shell::StopServersAndClose() {
    std::vector<int> held;
    for (int i = 0; i < kComponentCount; ++i) {
        if (servers_.ProcessId(i) != 0) {
            held.push_back(i);
        }
    }
    servers_.StopThen(std::move(held), [this] {
        RequestClose();
        if (!state_.ExitRequested()) {
            state_.RequestExit(0);
        }
    });
}

bool Shell::UnloadLauncher() {
    if (leaving_) {
        return true;  // already on its way out
    }
    // Without a way to ask, No (the default button) is the answer.
    if (state_.Services().dialogs.MsgBox(kUnloadQuestion, platform::MsgIcon::Warning,
                                         platform::MsgButtons::YesNo, 1,
                                         base::kProductName) != platform::MsgAnswer::Yes) {
        return false;
    }
    leaving_ = true;
    state_.AddLogEntry(kUnloadedLine, LogKind::Error);
    servers_.AfterStops([this] {
        UnloadTray();
        for (int i = 0; i < kComponentCount; ++i) {
            if (const uint32_t window = servers_.ConsoleWindow(i); window != 0) {
                state_.Services().consoles.ShowWindow(window, false);
            }
        }
        settings_.SaveSettings();
        network_.StopWinsock();
        EndLauncher();
    });
    return true;
}

}  // namespace tamix
