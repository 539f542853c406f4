#pragma once
#include "base/waitable.h"

namespace platform {

// What the signal descriptor carries per signal.
inline constexpr char kTerminationByte = 'T';  // SIGINT, SIGTERM
inline constexpr char kHangUpByte = 'H';       // SIGHUP, once CatchHangUp was called

// What came since the last Drain.
struct SignalsCame {
    bool termination = false;  // SIGINT or SIGTERM
    int hangUps = 0;           // SIGHUPs, once CatchHangUp was called
};

// SIGINT and SIGTERM as something a front end's loop can wait on: a waitable that becomes readable
// when one came. The handler holds no logic; the loop acts on it in its own time.
class TerminationSignals {
  public:
    virtual ~TerminationSignals() = default;
    // The waitable to watch for reading; invalid when there is none.
    virtual base::Waitable Waitable() const = 0;
    // Empties it and tells what had come since the last call.
    virtual SignalsCame Drain() = 0;
    // From now on SIGHUP (the terminal is gone) comes through the descriptor as kHangUpByte instead
    // of ending the program. For console mode, which goes on without its terminal.
    virtual void CatchHangUp() {}
};

// Where nothing delivers the signals (tests, a caller that keeps their default action).
class NoTerminationSignals : public TerminationSignals {
  public:
    base::Waitable Waitable() const override { return {}; }
    SignalsCame Drain() override { return {}; }
};

}  // namespace platform
