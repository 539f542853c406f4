#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tamix {

// Control characters other than TAB and LF as a terminal would show them typed: ESC as ^[, DEL as ^?.
// The text reaches the operator's terminal without any sequence of its own.
std::string ShowControlCharacters(std::string_view text);

// One of console mode's output streams (stdout or stderr) that never blocks the loop: lines go into a
// bounded buffer and out through a descriptor of its own in non-blocking mode. When the reader does
// not keep up and the buffer is full, lines are dropped and counted, and one line says how many once
// there is room again. A reader that is gone (EPIPE, a terminal hung up) closes the stream: later
// lines are discarded, and the descriptor is pointed at /dev/null so nothing else can land there.
class ConsoleOutput {
  public:
    // fd stays the caller's; on a terminal lines show control characters as ^X.
    explicit ConsoleOutput(int fd, size_t capacity = kDefaultCapacity);
    ~ConsoleOutput();
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

    // One line (without its line end), in the given colour sequence when there is one; written at
    // once as far as the reader takes it. SIGPIPE must be ignored (main does).
    void Line(std::string_view text, std::string_view colour = {});
    // Writes what the reader takes now; call when PollFd() is writable.
    void Flush();
    // Waits up to timeoutMs for the reader to take what is left (at the end of the run).
    void Drain(int timeoutMs);

    // The descriptor to watch for writing while Pending(); -1 when closed.
    int PollFd() const { return closed_ ? -1 : writeFd_; }
    bool Pending() const { return !closed_ && !buffer_.empty(); }
    bool Closed() const { return closed_; }
    bool Terminal() const { return terminal_; }
    // Lines dropped since the last line that said so.
    size_t Dropped() const { return dropped_; }

    static constexpr size_t kDefaultCapacity = 64 * 1024;

  private:
    bool Fits(size_t bytes) const;
    void Break();

    int fd_;
    int writeFd_;
    bool ownFd_ = false;     // writeFd_ is our own open file description of the same file
    bool socket_ = false;    // written with send(MSG_DONTWAIT)
    int restoreFlags_ = -1;  // fd_'s flags to put back, when O_NONBLOCK had to be set on it
    bool terminal_ = false;
    bool closed_ = false;
    size_t capacity_;
    std::string buffer_;
    size_t sent_ = 0;  // bytes of buffer_ already written
    size_t dropped_ = 0;
};

}  // namespace tamix
