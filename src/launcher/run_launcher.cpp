#include "launcher/run_launcher.h"

#include "base/monotonic.h"
#include "controls/scheduler.h"
#include "core/settings_store.h"
#include "launcher/principal.h"
#include "platform/clock.h"
#include "platform/console_windows.h"
#include "platform/platform.h"

namespace tamix {

namespace {

controls::Scheduler::Clock SchedulerClock(platform::Platform& platform) {
    if (platform::Clock* clock = platform.clock) {
        return [clock] { return clock->TickMs(); };
    }
    return [] { return base::MonotonicMs(); };
}

}  // namespace

int RunLauncher(platform::Platform& platform, const std::string& appFolder, FrontEnd& frontEnd) {
    const bool ownDialogs = platform.dialogs == nullptr;
    if (ownDialogs) {
        platform.dialogs = &frontEnd.Dialogs();
    }
    const bool ownTray = platform.tray == nullptr;
    if (ownTray) {
        platform.tray = frontEnd.Tray();
    }
    if (platform.consoles != nullptr) {
        platform.consoles->SetViewer(&frontEnd.Viewer());
    }
    int exitCode = 0;
    {
        controls::Scheduler scheduler(SchedulerClock(platform));
        Principal principal(platform, scheduler, appFolder);
        frontEnd.Attach(principal);
        principal.Load();
        if (principal.ExitRequested()) {
            exitCode = principal.ExitCode();
        } else {
            const int loopCode = frontEnd.Loop(principal);
            exitCode = principal.ExitRequested() ? principal.ExitCode() : loopCode;
        }
        // Settings the operator will miss at the next start: the exit status says so.
        if (exitCode == 0 && principal.settings().SomethingNotStored()) {
            exitCode = 1;
        }
        frontEnd.Detach(principal);
        if (platform.consoles != nullptr) {
            platform.consoles->SetViewer(nullptr);
        }
    }
    if (ownDialogs) {
        platform.dialogs = nullptr;
    }
    if (ownTray) {
        platform.tray = nullptr;
    }
    return exitCode;
}

}  // namespace tamix
