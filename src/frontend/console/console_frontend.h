#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "controls/event.h"
#include "frontend/console/console_input.h"
#include "frontend/console/console_output.h"
#include "platform/console_windows.h"
#include "platform/dialogs.h"

namespace tamix {

class Principal;

// Where console mode reads and writes. signalFd, when not -1, is the read end of a self-pipe that
// receives a byte per signal: platform::kHangUpByte for SIGHUP, any other for SIGINT/SIGTERM.
struct ConsoleIo {
    int inFd = 0;
    int outFd = 1;
    int errFd = 2;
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
    // running; a termination signal stops the held servers and closes; a hang-up saves the settings
    // and goes on with the log in the daily log file and the system log.
    int Run();
    // One command line.
    void Execute(std::string_view line);
    // Adds (or replaces) a command; usage is shown by `help`.
    void AddCommand(const std::string& name, const std::string& usage, Handler handler);

    // What a command run for a control client printed, and whether it was refused.
    struct Captured {
        std::string text;
        bool refused = false;
    };
    // One command line with its output captured instead of printed. Its message boxes go into the
    // text too, and a question is answered yes: nobody is there to ask, and the client sent the
    // command on purpose. The status log still goes to stdout.
    Captured ExecuteCaptured(std::string_view line);
    bool Capturing() const { return capture_ != nullptr; }
    // While a message box or file dialog waits for the operator, control commands are refused: they
    // would run in the middle of the command that asked. Front ends with dialogs of their own mark them.
    void EnterDialog() { ++dialogDepth_; }
    void LeaveDialog() { --dialogDepth_; }
    // The commands only, without printing the principal's log: for a front end of its own.
    void AttachCommands(Principal& principal) { principal_ = &principal; }

    platform::MsgAnswer MsgBox(const std::string& text, platform::MsgIcon icon, platform::MsgButtons buttons,
                               int defaultButton, const std::string& title) override;
    std::string OpenFile(const std::string& title, const std::string& filter,
                         const std::string& initialFolder) override;
    bool WritesToStderr() const override { return true; }

    void Show(uint32_t window, const std::string& captureFile, const std::string& title) override;
    void Hide(uint32_t window) override;

    void Print(const std::string& line);
    void PrintError(const std::string& line);

    // Calls `ready` from the loop whenever fd has one of `events` (poll's POLLIN, POLLOUT, ...); the
    // revents go with it. Returns the id to stop with; a callback is not called again while it runs.
    // Unwatch before closing fd; a watch whose fd was closed is told once (POLLNVAL) and dropped.
    using FdCallback = std::function<void(short revents)>;
    int WatchFd(int fd, short events, FdCallback ready);
    void UnwatchFd(int id);
    // Calls `due` once from the loop when ms have passed (on the loop's monotonic clock); a later call
    // replaces a pending one.
    void After(int ms, std::function<void()> due);

    // How many lines `show` prints of a server's console.
    static constexpr size_t kConsoleTailLines = 20;

  private:
    struct Command {
        std::string usage;
        Handler handler;
    };

    struct FdWatch {
        int id;
        int fd;
        short events;
        FdCallback ready;
        bool running = false;
    };

    void AddBuiltInCommands();
    void PrintLogLine(int kind, const std::string& line);
    // Waits for input, a signal, a watched descriptor or the next timer, then runs due timers.
    void Pump();
    // The next input line, with timers ticking meanwhile; false at end of input or on a signal.
    bool WaitLine(std::string& line);
    bool NextLine(std::string& line);
    void ReadInput();
    void ReadSignals();
    void StopAndClose();
    void HangUp();
    void ClickByName(std::string_view name);
    void StartStop(std::string_view rest, bool start);
    // A line for the randomizer or the upgrade; false when neither knows it.
    bool SubsystemCommand(std::string_view line);
    // The command was refused without printing why (its message box said it).
    void Refuse();
    void ShowConsole(int component);

    ConsoleIo io_;
    ConsoleOutput out_;
    ConsoleOutput err_;
    ConsoleInput input_;
    Principal* principal_ = nullptr;
    std::map<std::string, Command> commands_;
    std::vector<FdWatch> watches_;
    int nextWatchId_ = 1;
    bool inputClosed_ = false;
    bool signalled_ = false;
    std::function<void()> after_;
    int64_t afterAtMs_ = 0;
    bool stopping_ = false;
    int hangUps_ = 0;      // SIGHUPs read and not handled yet
    bool hungUp_ = false;  // the terminal was lost: every log line goes to the system log too
    controls::Connection logConnection_;
    Captured* capture_ = nullptr;
    int dialogDepth_ = 0;
};

}  // namespace tamix
