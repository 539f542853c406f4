#pragma once
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "controls/event.h"
#include "platform/console_windows.h"
#include "platform/dialogs.h"

namespace tamix {

class Principal;

// Where console mode reads and writes. signalFd, when not -1, is the read end of a self-pipe that
// receives a byte per SIGINT/SIGTERM.
struct ConsoleIo {
    int inFd = 0;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool colour = false;
    int signalFd = -1;
};

// Console mode: log lines on stdout, message boxes on stderr, commands and answers from stdin, the
// timers ticking in a poll loop in between. Also the platform's dialogs and console viewer.
class ConsoleFrontend : public platform::Dialogs, public platform::ConsoleViewer {
  public:
    using Handler = std::function<void(std::string_view rest)>;

    explicit ConsoleFrontend(ConsoleIo io);
    ~ConsoleFrontend() override;
    ConsoleFrontend(const ConsoleFrontend&) = delete;
    ConsoleFrontend& operator=(const ConsoleFrontend&) = delete;

    // Prints the principal's log and serves its commands; call before its Load().
    void Attach(Principal& principal);
    // Stops using the principal (before it goes).
    void Detach();
    // The loop, until the launcher asks to end; returns its exit code. End of input leaves it
    // running; a signal stops the held servers and closes.
    int Run();
    // One command line.
    void Execute(std::string_view line);
    // Adds (or replaces) a command; usage is shown by `help`.
    void AddCommand(const std::string& name, const std::string& usage, Handler handler);

    platform::MsgAnswer MsgBox(const std::string& text, platform::MsgIcon icon, platform::MsgButtons buttons,
                               int defaultButton, const std::string& title) override;
    std::string OpenFile(const std::string& title, const std::string& filter,
                         const std::string& initialFolder) override;
    bool WritesToStderr() const override { return true; }

    void Show(uint32_t window, const std::string& captureFile, const std::string& title) override;
    void Hide(uint32_t window) override;

    void Print(const std::string& line);
    void PrintError(const std::string& line);

    // How many lines `show` prints of a server's console.
    static constexpr size_t kConsoleTailLines = 20;

  private:
    struct Command {
        std::string usage;
        Handler handler;
    };

    void AddBuiltInCommands();
    void PrintLogLine(int kind, const std::string& line);
    // Waits for input, a signal or the next timer (at most maxWaitMs), then runs due timers.
    void Pump(int maxWaitMs);
    // The next input line, with timers ticking meanwhile; false at end of input or on a signal.
    bool WaitLine(std::string& line);
    void ReadInput();
    void ReadSignals();
    void StopAndClose();
    void ClickByName(std::string_view name);
    void StartStop(std::string_view rest, bool start);
    void ShowConsole(int component);

    ConsoleIo io_;
    Principal* principal_ = nullptr;
    std::map<std::string, Command> commands_;
    std::string partial_;
    std::deque<std::string> lines_;
    bool inputClosed_ = false;
    bool signalled_ = false;
    bool stopping_ = false;
    controls::Connection logConnection_;
};

}  // namespace tamix
