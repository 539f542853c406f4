#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_room.h"
#include "controls/event.h"
#include "frontend/console/console_input.h"
#include "frontend/console/console_output.h"
#include "platform/console_windows.h"
#include "platform/dialogs.h"
#include "platform/terminal.h"

namespace controls {
class Scheduler;
}

namespace platform {
class TerminationSignals;
}

namespace tamix {

class Principal;

// The system's driver of the loop: waits until a waitable the scheduler watches is ready or timeoutMs
// have passed (-1: no bound) and serves the ready watches; true when it served one.
using WaitForWatches = bool (*)(controls::Scheduler& loop, int timeoutMs);

// What console mode runs on, all of it the system's and made by whoever runs it: the streams it reads
// and writes (kept alive by the caller) and the driver of its loop. signals, when set, tell of
// SIGINT/SIGTERM and, once caught, of SIGHUP.
struct ConsoleIo {
    platform::ConsoleStreams streams;
    WaitForWatches waitForWatches = nullptr;
    bool colour = false;
    platform::TerminationSignals* signals = nullptr;
};

// Console mode: log lines on stdout, message boxes on stderr, commands and answers from stdin, the
// principal's event loop (its timers and watches) run by the system's driver in between. Also the
// platform's dialogs and console viewer.
class ConsoleFrontend : public platform::Dialogs, public platform::ConsoleViewer, private CommandOutput {
  public:
    explicit ConsoleFrontend(ConsoleIo io);
    ~ConsoleFrontend() override;
    ConsoleFrontend(const ConsoleFrontend&) = delete;
    ConsoleFrontend& operator=(const ConsoleFrontend&) = delete;

    // Prints the principal's log, serves its commands and watches stdin and the signals on its
    // scheduler; call before its Load().
    void Attach(Principal& principal);
    // Stops using the principal (before it goes).
    void Detach();
    // The loop, until the launcher asks to end; returns its exit code. End of input leaves it
    // running; a termination signal stops the held servers and closes; a hang-up saves the settings
    // and goes on with the log in the daily log file and the system log.
    int Run();
    // One command line.
    void Execute(std::string_view line) { commands_.Execute(line); }
    // Adds (or replaces) a command; usage is shown by `help`.
    void AddCommand(const std::string& name, const std::string& usage, CommandRoom::Handler handler) {
        commands_.AddCommand(name, usage, std::move(handler));
    }
    // The commands, for the control channel.
    CommandRoom& Commands() { return commands_; }

    platform::MsgAnswer MsgBox(const std::string& text, platform::MsgIcon icon, platform::MsgButtons buttons,
                               int defaultButton, const std::string& title) override;
    std::string OpenFile(const std::string& title, const std::string& filter,
                         const std::string& initialFolder) override;
    bool WritesToStderr() const override { return true; }

    void Show(uint32_t window, const std::string& captureFile, const std::string& title) override;
    void Hide(uint32_t window) override;

    void Print(const std::string& line) { commands_.Print(line); }
    void PrintError(const std::string& line) { commands_.PrintError(line); }

    // How many lines `show` prints of a server's console.
    static constexpr size_t kConsoleTailLines = CommandRoom::kConsoleTailLines;

  private:
    void Line(const std::string& line) override { out_.Line(line); }
    void ErrorLine(const std::string& line) override { err_.Line(line); }
    void PrintLogLine(int kind, const std::string& line);
    // Waits for input, a signal, a watched waitable or the next timer, then runs due timers.
    void Pump();
    // Output waiting for its reader is watched for writing, only while it waits.
    void WatchPendingOutput(ConsoleOutput& output);
    // The next input line, with timers ticking meanwhile; false at end of input or on a signal.
    bool WaitLine(std::string& line);
    void ReadInput();
    void ReadSignals();
    void StopAndClose();
    void HangUp();

    ConsoleIo io_;
    ConsoleOutput out_;
    ConsoleOutput err_;
    ConsoleInput input_;
    CommandRoom commands_{this};
    Principal* principal_ = nullptr;
    bool inputClosed_ = false;
    bool signalled_ = false;
    bool stopping_ = false;
    int hangUps_ = 0;      // SIGHUPs read and not handled yet
    bool hungUp_ = false;  // the terminal was lost: every log line goes to the system log too
    controls::Connection logConnection_;
};

}  // namespace tamix
