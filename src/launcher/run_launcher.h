#pragma once
#include <string>

namespace platform {
class ConsoleViewer;
class Dialogs;
class Tray;
struct Platform;
}  // namespace platform

namespace tamix {

class Principal;

// What a front end brings to a run of the launcher.
class FrontEnd {
  public:
    virtual ~FrontEnd() = default;
    virtual platform::Dialogs& Dialogs() = 0;
    virtual platform::ConsoleViewer& Viewer() = 0;
    // nullptr: this front end has no notification area.
    virtual platform::Tray* Tray() { return nullptr; }
    // The Principal is built; its start-up has not run yet.
    virtual void Attach(Principal& principal) = 0;
    // The event loop, after a start-up that did not end the launcher; returns the exit code.
    virtual int Loop(Principal& principal) = 0;
    // Before the Principal goes.
    virtual void Detach(Principal& principal) = 0;
};

// The launcher from start to end under a front end: fills in the platform's dialogs, tray and console
// viewer (the ones the caller left empty) from the front end, builds the Principal with a scheduler on
// the platform's clock, runs its start-up and the front end's loop, and takes it all down again.
// Returns the exit code.
int RunLauncher(platform::Platform& platform, const std::string& appFolder, FrontEnd& frontEnd);

}  // namespace tamix
