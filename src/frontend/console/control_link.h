#pragma once
#include "control/control_server.h"

namespace tamix {

class ConsoleFrontend;
class Principal;

// A running launcher's control channel: the socket named by its settings key, each line run as a
// console command, the answer the text the command printed (status 1 when it was refused). The
// front end's loop waits on PollFd() and calls Service() when it is readable.
class ControlLink {
  public:
    ControlLink(Principal& principal, ConsoleFrontend& commands);
    ControlLink(const ControlLink&) = delete;
    ControlLink& operator=(const ControlLink&) = delete;

    // Listens, once start-up has derived the settings key. Where it cannot, the launcher runs on
    // without it, and one Warning line says why.
    void Open();
    int PollFd() const { return server_.PollFd(); }
    void Service() { server_.Service(); }
    const control::ControlServer& Server() const { return server_; }

  private:
    Principal& principal_;
    control::ControlServer server_;
};

}  // namespace tamix
