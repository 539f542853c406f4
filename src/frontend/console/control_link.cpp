/*
 * Runs each line from the control server as a captured console command and answers with its text
 * and status; the callback holds commands by reference, so the front end must outlive the link.
 */
#include "frontend/console/control_link.h"

#include "core/component.h"
#include "frontend/console/console_frontend.h"
#include "launcher/principal.h"

namespace tamix {

ControlLink::ControlLink(Principal& principal, ConsoleFrontend& commands)
    : principal_(principal), server_([&commands](const std::string& line) {
          ConsoleFrontend::Captured captured = commands.ExecuteCaptured(line);
          return control::Answer{std::move(captured.text), captured.refused ? 1 : 0};
      }) {}

void ControlLink::Open() {
    std::string error;
    // A failure ends in the log: the caller gets no result to check.
    if (!server_.Listen(principal_.SettingsKey, error)) {
        principal_.AddLogEntry("No control channel (tamix-launcher ctl cannot reach this launcher): " + error,
                               Warning);
    }
}

}  // namespace tamix
