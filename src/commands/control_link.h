#pragma once
#include <functional>

#include "control/control_server.h"
#include "controls/event.h"
#include "controls/scheduler.h"

namespace tamix {

class CommandRoom;
class Principal;

// A running launcher's control channel: the socket named by its settings key, each line run through
// the command room with its output captured, the answer the text the command printed (status 1 when
// it was refused). Watched on the principal's scheduler from Open() until it goes.
class ControlLink {
  public:
    // afterService runs after every batch of lines served (the Qt run checks there whether to end).
    ControlLink(Principal& principal, CommandRoom& commands, std::function<void()> afterService = {});
    ~ControlLink();
    ControlLink(const ControlLink&) = delete;
    ControlLink& operator=(const ControlLink&) = delete;

    // Listens, once start-up has derived the settings key. Where it cannot, the launcher runs on
    // without it, and one Warning line says why.
    void Open();
    const control::ControlServer& Server() const { return server_; }

  private:
    void ArmIdleCheck();

    Principal& principal_;
    control::ControlServer server_;
    std::function<void()> afterService_;
    base::Waitable watched_;
    controls::Scheduler::CallId idleCheck_ = 0;
    controls::Connection streamed_;
};

}  // namespace tamix
