#pragma once

namespace platform {

// What the signal descriptor carries per signal.
inline constexpr char kTerminationByte = 'T';  // SIGINT, SIGTERM
inline constexpr char kHangUpByte = 'H';       // SIGHUP, once CatchHangUp was called

// SIGINT and SIGTERM as something a front end's loop can wait on: a descriptor that becomes readable
// when one came. The handler holds no logic; the loop acts on it in its own time.
class TerminationSignals {
  public:
    virtual ~TerminationSignals() = default;
    // The descriptor to watch for reading; -1 when there is none.
    virtual int ReadFd() const = 0;
    // Empties it; true when a termination signal had come since the last call (a hang-up is not one).
    virtual bool Drain() = 0;
    // From now on SIGHUP (the terminal is gone) comes through the descriptor as kHangUpByte instead
    // of ending the program. For console mode, which goes on without its terminal.
    virtual void CatchHangUp() {}
};

// Where nothing delivers the signals (tests, a caller that keeps their default action).
class NoTerminationSignals : public TerminationSignals {
  public:
    int ReadFd() const override { return -1; }
    bool Drain() override { return false; }
};

}  // namespace platform
