#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "base/waitable.h"

namespace platform {

// What one write to a terminal stream did.
struct TerminalWrite {
    enum class Outcome {
        Taken,    // bytes of the data were written
        Waiting,  // the reader takes nothing now: wait for the stream's waitable to be writable
        NoRoom,   // the file behind it is full (a disk); later writes may succeed again
        Gone,     // the reader went away (a closed pipe, a hung-up terminal): the stream is retired
    };
    Outcome outcome = Outcome::Taken;
    size_t bytes = 0;
};

// One of the process's output streams (stdout or stderr), written without ever blocking the loop.
// Once gone it writes nothing more, and whatever it stood on is kept from reaching anything opened
// later (on Linux the descriptor then leads to /dev/null).
class TerminalOutput {
  public:
    virtual ~TerminalOutput() = default;
    // As much of data as the reader takes now, never blocking.
    virtual TerminalWrite Write(std::string_view data) = 0;
    // Blocks up to timeoutMs until the reader may take more; false when waiting itself failed. For the
    // end of the run only, when the loop has nothing left to watch.
    virtual bool WaitWritable(int timeoutMs) = 0;
    // What to watch for writing while output waits for its reader; invalid once gone.
    virtual base::Waitable Waitable() const = 0;
    // An operator's terminal: colours and control characters matter.
    virtual bool IsTerminal() const = 0;
    virtual bool Gone() const = 0;
};

// What one read of the console's input gave.
enum class TerminalRead { Bytes, Nothing, End };

// The console's input (stdin). Lines are the caller's: this hands over bytes as they come.
class TerminalInput {
  public:
    virtual ~TerminalInput() = default;
    // Appends what is waiting to bytes without blocking: Bytes, Nothing (nothing came after all), or
    // End at end of input or when the input cannot be read.
    virtual TerminalRead ReadSome(std::string& bytes) = 0;
    // What to watch for reading.
    virtual base::Waitable Waitable() const = 0;
};

// Console mode's three streams; the system's front-end wiring makes them and keeps them alive.
struct ConsoleStreams {
    TerminalInput* input = nullptr;
    TerminalOutput* out = nullptr;
    TerminalOutput* err = nullptr;
};

}  // namespace platform
