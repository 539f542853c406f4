#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/dialogs.h"

namespace tamix {

class Principal;

// Where the lines of a command that is not captured go: the console prints them.
class CommandOutput {
  public:
    virtual ~CommandOutput() = default;
    virtual void Line(const std::string& line) = 0;
    virtual void ErrorLine(const std::string& line) = 0;
};

// The command language of console mode, the window's control channel and ctl alike: click/set/get a
// control by name, start/stop/show/hide a server, status, close, unload, and the randomizer's and the
// upgrade's own commands. The commands act on the subsystems; the Form is only how `click`, `set` and
// `get` reach a control by its name.
class CommandRoom {
  public:
    using Handler = std::function<void(std::string_view rest)>;

    // output: where the lines of a command that is not captured go; nullptr drops them.
    explicit CommandRoom(CommandOutput* output = nullptr);
    CommandRoom(const CommandRoom&) = delete;
    CommandRoom& operator=(const CommandRoom&) = delete;

    // The launcher the commands act on; until then every command is refused.
    void Attach(Principal& principal) { principal_ = &principal; }
    void Detach() { principal_ = nullptr; }

    // One command line.
    void Execute(std::string_view line);
    // What `show` prints of a server's console; a taken-over server's capture file is an earlier
    // process's, so it is not shown.
    void ShowConsole(int component);
    // Adds (or replaces) a command; usage is shown by `help`.
    void AddCommand(const std::string& name, const std::string& usage, Handler handler);

    // A command's output: into the capture while there is one, else to the output.
    void Print(const std::string& line);
    void PrintError(const std::string& line);
    // The command was refused without printing why (its message box said it).
    void Refuse();

    // What a command run for a control client printed, and whether it was refused.
    struct Captured {
        std::string text;
        bool refused = false;
        std::string stream = {};  // the control connection streams these lines after the answer
    };
    // One command line with its output captured instead of printed. Its message boxes go into the
    // text too (CapturedMsgBox), and a question is answered yes: nobody is there to ask, and the
    // client sent the command on purpose. The status log still goes where it goes.
    Captured ExecuteCaptured(std::string_view line);
    bool Capturing() const { return capture_ != nullptr; }
    // While a message box or file dialog waits for the operator, captured commands are refused: they
    // would run in the middle of the command that asked. Front ends mark their dialogs.
    void EnterDialog() { ++dialogDepth_; }
    void LeaveDialog() { --dialogDepth_; }
    // A front end's dialogs while Capturing().
    platform::MsgAnswer CapturedMsgBox(const std::string& text, platform::MsgIcon icon,
                                       platform::MsgButtons buttons);
    std::string CapturedOpenFile(const std::string& title);

    // The word `status` gives for server i.
    std::string StatusWord(int i) const;

    // How many lines `show` prints of a server's console.
    static constexpr size_t kConsoleTailLines = 20;

  private:
    struct Command {
        std::string usage;
        Handler handler;
    };

    void AddBuiltInCommands();
    // events, notify and metrics.
    void AddNotifyCommands();
    void ClickByName(std::string_view name);
    void StartStop(std::string_view rest, bool start);
    void Status(std::string_view rest);
    // A line for the randomizer or the upgrade; false when neither knows it.
    bool SubsystemCommand(std::string_view line);

    CommandOutput* output_;
    Principal* principal_ = nullptr;
    std::map<std::string, Command> commands_;
    Captured* capture_ = nullptr;
    int dialogDepth_ = 0;
};

// A message box as a line: "exclamation: text", its CR LF as LF.
std::string MessageBoxLine(const std::string& text, platform::MsgIcon icon);

}  // namespace tamix
