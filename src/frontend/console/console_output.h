#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "base/waitable.h"
#include "platform/terminal.h"

namespace tamix {

// Control characters other than TAB and LF as a terminal would show them typed: ESC as ^[, DEL as ^?.
// The text reaches the operator's terminal without any sequence of its own.
std::string ShowControlCharacters(std::string_view text);

// One of console mode's output streams (stdout or stderr) that never blocks the loop: lines go into a
// bounded buffer and out through the platform's non-blocking stream. When the reader does not keep up
// and the buffer is full, lines are dropped and counted, and one line says how many once there is room
// again. A reader that is gone (a closed pipe, a terminal hung up) closes it: later lines are
// discarded.
class ConsoleOutput {
  public:
    // The stream stays the caller's and outlives this; on a terminal lines show control characters
    // as ^X.
    explicit ConsoleOutput(platform::TerminalOutput& stream, size_t capacity = kDefaultCapacity);
    ~ConsoleOutput();
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

    // One line (without its line end), in the given colour sequence when there is one; written at
    // once as far as the reader takes it.
    void Line(std::string_view text, std::string_view colour = {});
    // Writes what the reader takes now; call when Waitable() is writable.
    void Flush();
    // Waits up to timeoutMs for the reader to take what is left (at the end of the run).
    void Drain(int timeoutMs);

    // What to watch for writing while Pending(); invalid when closed.
    base::Waitable Waitable() const { return closed_ ? base::Waitable() : stream_.Waitable(); }
    bool Pending() const { return !closed_ && !buffer_.empty(); }
    bool Closed() const { return closed_; }
    bool Terminal() const { return terminal_; }
    // Lines dropped since the last line that said so.
    size_t Dropped() const { return dropped_; }

    static constexpr size_t kDefaultCapacity = 64 * 1024;

  private:
    bool Fits(size_t bytes) const;
    void Close();

    platform::TerminalOutput& stream_;
    bool terminal_ = false;
    bool closed_ = false;
    size_t capacity_;
    std::string buffer_;
    size_t sent_ = 0;  // bytes of buffer_ already written
    size_t dropped_ = 0;
};

}  // namespace tamix
