#pragma once
#include <csignal>

#include "platform/termination_signals.h"

namespace platform {

// While one lives, SIGINT and SIGTERM (and SIGHUP after CatchHangUp) become a byte in a pipe: the
// handler holds no logic, and the front end's loop acts on them in its own time. One at a time; the
// old actions come back when it goes.
class SignalPipe : public TerminationSignals {
  public:
    SignalPipe();
    ~SignalPipe() override;
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    // The end to watch for reading; invalid when no pipe could be made (the signals then keep their
    // action).
    base::Waitable Waitable() const override { return base::Waitable(fds_[0]); }
    // Empties the pipe.
    SignalsCame Drain() override;
    void CatchHangUp() override;

  private:
    int fds_[2] = {-1, -1};
    bool hangUpCaught_ = false;
    struct sigaction oldInt_ {
    }, oldTerm_{}, oldHup_{};
};

// Signals the launcher has no use for, whose default action would end it with its servers unwatched
// (SIGPIPE from a reader that went away, SIGUSR1, SIGUSR2, SIGALRM, ...), are ignored from here on.
// Started servers get the default actions back (the spawn resets every signal).
void IgnoreUnusedSignals();

}  // namespace platform
