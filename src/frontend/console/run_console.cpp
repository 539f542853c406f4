#include "frontend/console/run_console.h"

#include "controls/scheduler.h"
#include "launcher/principal.h"
#include "platform/clock.h"
#include "platform/console_windows.h"
#include "platform/linux/signal_pipe.h"
#include "platform/platform.h"

namespace tamix {

int RunConsole(platform::Platform& platform, const std::string& appFolder, ConsoleIo io) {
    platform::SignalPipe signals;
    if (io.signalFd < 0) {
        io.signalFd = signals.ReadFd();
    }
    ConsoleFrontend frontend(io);
    if (platform.dialogs == nullptr) {
        platform.dialogs = &frontend;
    }
    if (platform.consoles != nullptr) {
        platform.consoles->SetViewer(&frontend);
    }
    int exitCode = 0;
    {
        platform::Clock* clock = platform.clock;
        controls::Scheduler scheduler([clock] { return clock != nullptr ? clock->TickMs() : 0; });
        Principal principal(platform, scheduler, appFolder);
        frontend.Attach(principal);
        principal.Load();
        exitCode = principal.ExitRequested() ? principal.ExitCode() : frontend.Run();
        frontend.Detach();
    }
    if (platform.consoles != nullptr) {
        platform.consoles->SetViewer(nullptr);
    }
    if (platform.dialogs == &frontend) {
        platform.dialogs = nullptr;
    }
    return exitCode;
}

}  // namespace tamix
