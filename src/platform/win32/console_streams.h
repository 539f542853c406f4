#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/terminal.h"

namespace platform {

// What a standard handle leads to.
enum class StreamKind { Console, Pipe, File, None };

// One of the process's output streams on a handle (the caller's; it stays open). A console gets the
// UTF-8 text as UTF-16 through WriteConsoleW, its colour sequences obeyed by the console (virtual
// terminal processing) or turned into text attributes where it has none; a pipe gets the bytes as
// they are. Both are written by a thread of their own from a bounded buffer: a reader that is slow, or
// a console an operator is selecting text in, holds up that thread, never the loop. A file (or the
// NUL device) takes every write at once and is written directly. A reader that is gone retires it.
class Win32TerminalOutput : public TerminalOutput {
  public:
    // handle: a standard handle's value (nullptr or INVALID_HANDLE_VALUE: nothing to write to).
    explicit Win32TerminalOutput(void* handle, size_t capacity = kDefaultCapacity);
    ~Win32TerminalOutput() override;
    Win32TerminalOutput(const Win32TerminalOutput&) = delete;
    Win32TerminalOutput& operator=(const Win32TerminalOutput&) = delete;

    TerminalWrite Write(std::string_view data) override;
    bool WaitWritable(int timeoutMs) override;
    // An auto-reset event the writer sets when it has made room; invalid once gone or for a file.
    base::Waitable Waitable() const override;
    bool IsTerminal() const override { return kind_ == StreamKind::Console; }
    bool Gone() const override;
    StreamKind Kind() const { return kind_; }
    // Whether colour sequences reach a console that understands them (else they become attributes).
    bool VirtualTerminal() const { return virtualTerminal_; }

    static constexpr size_t kDefaultCapacity = 64 * 1024;

    struct Shared;  // the buffer and the writer thread's state, kept alive by both sides

  private:
    void* handle_;
    StreamKind kind_ = StreamKind::None;
    bool virtualTerminal_ = false;
    bool fileGone_ = false;
    unsigned long restoreMode_ = 0;
    bool restore_ = false;
    std::shared_ptr<Shared> shared_;
};

// The console's input on a handle (the caller's). Neither an anonymous pipe nor a console's line
// input can be waited on for "a line is there", so a thread reads (ReadConsoleW by lines with the
// console's own editing, or ReadFile) and hands the bytes over through an auto-reset event. A console
// line typed as Ctrl-Z is the end of input, as for the system's own programs.
class Win32TerminalInput : public TerminalInput {
  public:
    explicit Win32TerminalInput(void* handle);
    ~Win32TerminalInput() override;
    Win32TerminalInput(const Win32TerminalInput&) = delete;
    Win32TerminalInput& operator=(const Win32TerminalInput&) = delete;

    TerminalRead ReadSome(std::string& bytes) override;
    base::Waitable Waitable() const override;
    StreamKind Kind() const { return kind_; }

    struct Shared;

  private:
    StreamKind kind_ = StreamKind::None;
    std::shared_ptr<Shared> shared_;
};

// What a handle is: a console (its mode can be read), a pipe, a file or a character device other
// than a console (File), or nothing.
StreamKind KindOfHandle(void* handle);

// Console mode's streams on the process's standard handles, unless told others.
class Win32ConsoleStreams {
  public:
    Win32ConsoleStreams();
    Win32ConsoleStreams(void* in, void* out, void* err) : input_(in), out_(out), err_(err) {}
    ConsoleStreams Streams() { return {&input_, &out_, &err_}; }

  private:
    Win32TerminalInput input_;
    Win32TerminalOutput out_;
    Win32TerminalOutput err_;
};

}  // namespace platform
