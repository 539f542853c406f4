#include "commands/control_link.h"

#include "commands/command_room.h"
#include "controls/scheduler.h"
#include "core/component.h"
#include "launcher/principal.h"

namespace tamix {

ControlLink::ControlLink(Principal& principal, CommandRoom& commands, std::function<void()> afterService)
    : principal_(principal),
      server_([&commands](const std::string& line) {
          CommandRoom::Captured captured = commands.ExecuteCaptured(line);
          return control::Answer{std::move(captured.text), captured.refused ? 1 : 0};
      }),
      afterService_(std::move(afterService)) {}

ControlLink::~ControlLink() {
    principal_.Scheduler().Unwatch(watched_);
}

void ControlLink::Open() {
    std::string error;
    if (!server_.Listen(principal_.SettingsKey, error)) {
        principal_.AddLogEntry("No control channel (tamix-launcher ctl cannot reach this launcher): " + error,
                               Warning);
        return;
    }
    watched_ = server_.Waitable();
    principal_.Scheduler().Watch(watched_, [this] {
        server_.Service();
        if (afterService_) {
            afterService_();
        }
    });
}

}  // namespace tamix
