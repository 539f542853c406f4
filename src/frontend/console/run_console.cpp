#include "frontend/console/run_console.h"

#include "commands/control_link.h"
#include "controls/scheduler.h"
#include "launcher/principal.h"
#include "launcher/run_launcher.h"
#include "launcher/start_up_release.h"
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
        ControlLink control(principal, frontend_.Commands());
        control.Open();
        StartUpRelease release(principal.Scheduler());
        return frontend_.Run();
    }
    void Detach(Principal&) override { frontend_.Detach(); }

  private:
    ConsoleFrontend& frontend_;
};

}  // namespace

int RunConsole(platform::Platform& platform, const std::string& appFolder, ConsoleIo io) {
    if (io.signals == nullptr && platform.terminationSignals != nullptr) {
        // Console mode outlives its terminal.
        platform.terminationSignals->CatchHangUp();
        io.signals = platform.terminationSignals;
    }
    ConsoleFrontend frontend(io);
    ConsoleRun run(frontend);
    return RunLauncher(platform, appFolder, run);
}

}  // namespace tamix
