#pragma once
#include <string>

#include "platform/terminal.h"

namespace platform {

// An output stream on a descriptor (the caller's; it stays open). A pipe or a terminal is written
// through an open file description of its own in non-blocking mode, so that O_NONBLOCK never reaches
// the shell or whoever else shares the original one; a socket with send(MSG_DONTWAIT); a file as it
// is, since it takes every write at once. A reader that is gone retires it, and the descriptor's
// number is pointed at /dev/null so that nothing opened later lands there. SIGPIPE must be ignored
// (main does).
class FdTerminalOutput : public TerminalOutput {
  public:
    explicit FdTerminalOutput(int fd);
    ~FdTerminalOutput() override;
    FdTerminalOutput(const FdTerminalOutput&) = delete;
    FdTerminalOutput& operator=(const FdTerminalOutput&) = delete;

    TerminalWrite Write(std::string_view data) override;
    bool WaitWritable(int timeoutMs) override;
    base::Waitable Waitable() const override { return gone_ ? base::Waitable() : base::Waitable(writeFd_); }
    bool IsTerminal() const override { return terminal_; }
    bool Gone() const override { return gone_; }

  private:
    void Retire();

    int fd_;
    int writeFd_;
    bool ownFd_ = false;     // writeFd_ is our own open file description of the same file
    bool socket_ = false;    // written with send(MSG_DONTWAIT)
    int restoreFlags_ = -1;  // fd_'s flags to put back, when O_NONBLOCK had to be set on it
    bool terminal_ = false;
    bool gone_ = false;
};

// The input stream on a descriptor (the caller's), read as it becomes readable.
class FdTerminalInput : public TerminalInput {
  public:
    explicit FdTerminalInput(int fd) : fd_(fd) {}
    TerminalRead ReadSome(std::string& bytes) override;
    base::Waitable Waitable() const override { return base::Waitable(fd_); }

  private:
    int fd_;
};

// Console mode's streams on descriptors: stdin, stdout and stderr unless told others.
class FdConsoleStreams {
  public:
    explicit FdConsoleStreams(int inFd = 0, int outFd = 1, int errFd = 2)
        : input_(inFd), out_(outFd), err_(errFd) {}
    ConsoleStreams Streams() { return {&input_, &out_, &err_}; }

  private:
    FdTerminalInput input_;
    FdTerminalOutput out_;
    FdTerminalOutput err_;
};

}  // namespace platform
