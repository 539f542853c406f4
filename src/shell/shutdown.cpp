// The two ways of leaving, the window's close and the unload button, and the end on a signal.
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

// A component counts as held while its ProcessId is not 0. The ids are summed, and the total
// itself has no meaning beyond being zero or not.
bool Shell::AnyComponentHeld() const {
    uint64_t sum = 0;
    for (const Component& c : state_.Components) {
        sum += c.ProcessId;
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
    state_.Services().dialogs.MsgBox(kStopServersFirst, platform::MsgIcon::Warning, platform::MsgButtons::Ok, 0,
                                     base::kProductName);
    cancel = true;
}

// EndLauncher comes last because it asks the program to exit; the settings are to be saved and
// Winsock ended by then. Once the tray is gone, SetTrayIcon updates the window alone.
void Shell::OnUnload() {
    servers_.FinishStops();
    UnloadTray();
    settings_.SaveSettings();
    network_.StopWinsock();
    EndLauncher();
}

void Shell::EndLauncher() {
    // Once the launcher is ending no timer may tick again, whatever the front end does meanwhile.
    for (controls::Timer* timer : state_.Scheduler().Timers()) {
        timer->Enabled(false);
    }
    state_.RequestExit(0);
}

void Shell::StopServersAndClose() {
    for (int i = 0; i < kComponentCount; ++i) {
        if (state_.Components[i].ProcessId != 0) {
            servers_.StopComponent(i);
        }
    }
    RequestClose();
    // A close that goes through requests the exit itself. If a component still has a ProcessId,
    // the close is refused without an exit request, so it is made here.
    if (!state_.ExitRequested()) {
        state_.RequestExit(0);
    }
}

// Leaves without consulting AnyComponentHeld and without closing the window, whose close would be
// refused while servers are held. The closing steps otherwise follow OnUnload, so a change to one
// may concern the other.
void Shell::UnloadLauncher() {
    // Without a way to ask, No (the default button) is the answer.
    if (state_.Services().dialogs.MsgBox(kUnloadQuestion, platform::MsgIcon::Warning, platform::MsgButtons::YesNo,
                                         1, base::kProductName) != platform::MsgAnswer::Yes) {
        return;
    }
    state_.AddLogEntry(kUnloadedLine, LogKind::Error);
    servers_.FinishStops();
    UnloadTray();
    for (const Component& c : state_.Components) {
        if (c.ConsoleWindow != 0) {
            state_.Services().consoles.ShowWindow(c.ConsoleWindow, false);
        }
    }
    settings_.SaveSettings();
    network_.StopWinsock();
    EndLauncher();
}

}  // namespace tamix
