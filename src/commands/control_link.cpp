#include "commands/control_link.h"

#include "commands/command_room.h"
#include "controls/scheduler.h"
#include "core/component.h"
#include "core/status_log.h"
#include "launcher/principal.h"
#include "notify/notifier.h"

namespace tamix {

namespace {

constexpr const char* kTextStream = "events";
constexpr const char* kJsonStream = "events-json";

}  // namespace

ControlLink::ControlLink(Principal& principal, CommandRoom& commands, std::function<void()> afterService)
    : principal_(principal),
      server_([&commands](const std::string& line) {
          CommandRoom::Captured captured = commands.ExecuteCaptured(line);
          return control::Answer{std::move(captured.text), captured.refused ? 1 : 0,
                                 std::move(captured.stream)};
      }),
      afterService_(std::move(afterService)) {
    server_.SetDropNotice([&principal](const std::string& stream, uint64_t dropped) {
        LauncherEvent event{IsoDateTimeText(principal.Services().clock.Now()),
                            "",
                            "dropped",
                            "",
                            0,
                            std::to_string(dropped) + " line(s) dropped: the reader was too slow"};
        return stream == kJsonStream ? EventJsonLine(event) : EventTextLine(event);
    });
    // Idle times on the loop's own clock, virtual in tests.
    server_.SetClock([&principal] { return principal.Scheduler().NowMs(); });
}

ControlLink::~ControlLink() {
    streamed_.Disconnect();
    if (idleCheck_ != 0) {
        principal_.Scheduler().CancelCall(idleCheck_);
    }
    principal_.Scheduler().Unwatch(watched_);
}

void ControlLink::Open() {
    std::string error;
    if (!server_.Listen(principal_.SettingsKey, error)) {
        principal_.AddLogEntry("No control channel (tamix-launcher ctl cannot reach this launcher): " + error,
                               Warning);
        principal_.notifier().LauncherReady();
        return;
    }
    streamed_ = principal_.notifier().Streamed.Connect([this](const LauncherEvent& event) {
        if (server_.StreamCount(kTextStream) > 0) {
            server_.Publish(kTextStream, EventTextLine(event));
        }
        if (server_.StreamCount(kJsonStream) > 0) {
            server_.Publish(kJsonStream, EventJsonLine(event));
        }
    });
    watched_ = server_.Waitable();
    principal_.Scheduler().Watch(watched_, [this] {
        server_.Service();
        ArmIdleCheck();
        if (afterService_) {
            afterService_();
        }
    });
    principal_.notifier().LauncherReady();
}

// Only while connections are open: an idle launcher without clients does not wake for it.
void ControlLink::ArmIdleCheck() {
    controls::Scheduler& scheduler = principal_.Scheduler();
    if (idleCheck_ != 0) {
        scheduler.CancelCall(idleCheck_);
        idleCheck_ = 0;
    }
    if (const auto next = server_.DropIdle(scheduler.NowMs())) {
        idleCheck_ = scheduler.CallAfter(*next, [this] {
            idleCheck_ = 0;
            ArmIdleCheck();
        });
    }
}

}  // namespace tamix
