#include "frontend/console/run_console.h"

#include <poll.h>

#include "frontend/console/control_link.h"
#include "launcher/principal.h"
#include "launcher/run_launcher.h"
#include "platform/resident_pages.h"
#include "platform/platform.h"
#include "platform/termination_signals.h"

namespace tamix {

namespace {

class ConsoleRun : public FrontEnd {
  public:
    explicit ConsoleRun(ConsoleFrontend& frontend) : frontend_(frontend) {}
    platform::Dialogs& Dialogs() override { return frontend_; }
    platform::ConsoleViewer& Viewer() override { return frontend_; }
    void Attach(Principal& principal) override { frontend_.Attach(principal); }
    int Loop(Principal& principal) override {
        // The settings key is known once start-up has run.
        ControlLink control(principal, frontend_);
        control.Open();
        const int watch = frontend_.WatchFd(control.PollFd(), POLLIN, [&control](short) { control.Service(); });
        // Only a launcher that stays: one that ends at once would pay for it and gain nothing.
        frontend_.After(platform::kReleaseStartUpPagesAfterMs, [] { platform::ReleaseStartUpPages(); });
        const int code = frontend_.Run();
        frontend_.UnwatchFd(watch);
        return code;
    }
    void Detach(Principal&) override { frontend_.Detach(); }

  private:
    ConsoleFrontend& frontend_;
};

}  // namespace

int RunConsole(platform::Platform& platform, const std::string& appFolder, ConsoleIo io) {
    if (io.signalFd < 0 && platform.terminationSignals != nullptr) {
        // Console mode outlives its terminal.
        platform.terminationSignals->CatchHangUp();
        io.signalFd = platform.terminationSignals->ReadFd();
    }
    ConsoleFrontend frontend(io);
    ConsoleRun run(frontend);
    return RunLauncher(platform, appFolder, run);
}

}  // namespace tamix
