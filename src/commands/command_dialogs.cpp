#include "commands/command_dialogs.h"

#include "commands/command_room.h"

namespace tamix {

namespace {

// A modal dialog runs the front end's loop, control channel included, until the operator answers.
struct OpenDialog {
    explicit OpenDialog(CommandRoom& room) : commands(room) { commands.EnterDialog(); }
    ~OpenDialog() { commands.LeaveDialog(); }
    CommandRoom& commands;
};

}  // namespace

platform::MsgAnswer CommandDialogs::MsgBox(const std::string& text, platform::MsgIcon icon,
                                           platform::MsgButtons buttons, int defaultButton,
                                           const std::string& title) {
    if (commands_.Capturing()) {
        return commands_.CapturedMsgBox(text, icon, buttons);
    }
    OpenDialog open(commands_);
    return frontEnd_.MsgBox(text, icon, buttons, defaultButton, title);
}

std::string CommandDialogs::OpenFile(const std::string& title, const std::string& filter,
                                     const std::string& initialFolder) {
    if (commands_.Capturing()) {
        return commands_.CapturedOpenFile(title);
    }
    OpenDialog open(commands_);
    return frontEnd_.OpenFile(title, filter, initialFolder);
}

}  // namespace tamix
