#pragma once
#include <csignal>

#include "platform/termination_signals.h"

namespace platform {

// While one lives, SIGINT and SIGTERM become a byte in a pipe: the handler holds no logic, and the
// front end's loop acts on them in its own time. One at a time; the old actions come back when it goes.
class SignalPipe : public TerminationSignals {
  public:
    SignalPipe();
    ~SignalPipe() override;
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    // The end to watch for reading; -1 when no pipe could be made (the signals then keep their action).
    int ReadFd() const override { return fds_[0]; }
    // Empties the pipe; true when a signal had come since the last call.
    bool Drain() override;

  private:
    int fds_[2] = {-1, -1};
    struct sigaction oldInt_ {
    }, oldTerm_{};
};

}  // namespace platform
