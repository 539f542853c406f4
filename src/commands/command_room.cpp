#include "commands/command_room.h"

#include <exception>

#include "commands/command_words.h"
#include "launcher/principal.h"

namespace tamix {

using command_words::Echo;
using command_words::SplitWord;

namespace {

const char* IconWord(platform::MsgIcon icon) {
    switch (icon) {
        case platform::MsgIcon::Critical:
            return "critical";
        case platform::MsgIcon::Exclamation:
            return "exclamation";
        case platform::MsgIcon::Question:
            return "question";
        case platform::MsgIcon::Information:
            return "information";
        case platform::MsgIcon::Warning:
            return "warning";
        case platform::MsgIcon::None:
            break;
    }
    return "message";
}

}  // namespace

std::string MessageBoxLine(const std::string& text, platform::MsgIcon icon) {
    // Message texts use CR LF inside; a terminal wants LF.
    std::string out = std::string(IconWord(icon)) + ": ";
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out += text[i];
    }
    return out;
}

CommandRoom::CommandRoom(CommandOutput* output) : output_(output) {
    AddBuiltInCommands();
}

void CommandRoom::AddCommand(const std::string& name, const std::string& usage, Handler handler) {
    commands_[name] = Command{usage, std::move(handler)};
}

void CommandRoom::Print(const std::string& line) {
    if (capture_ != nullptr) {
        capture_->text += line + "\n";
    } else if (output_ != nullptr) {
        output_->Line(line);
    }
}

void CommandRoom::PrintError(const std::string& line) {
    if (capture_ != nullptr) {
        capture_->text += line + "\n";
        capture_->refused = true;
    } else if (output_ != nullptr) {
        output_->ErrorLine(line);
    }
}

void CommandRoom::Refuse() {
    if (capture_ != nullptr) {
        capture_->refused = true;
    }
}

void CommandRoom::Execute(std::string_view line) {
    auto [name, rest] = SplitWord(line);
    if (name.empty() || name.front() == '#') {
        return;
    }
    if (principal_ == nullptr) {
        PrintError("the launcher is not ready");
        return;
    }
    auto found = commands_.find(name);
    try {
        if (found != commands_.end()) {
            found->second.handler(rest);
        } else if (!SubsystemCommand(line)) {
            PrintError("unknown command '" + Echo(name) + "' (try help)");
        }
    } catch (const std::exception& error) {
        principal_->HandlerFailed("command '" + Echo(line) + "'", error.what());
    } catch (...) {
        principal_->HandlerFailed("command '" + Echo(line) + "'", "unknown exception");
    }
}

bool CommandRoom::SubsystemCommand(std::string_view line) {
    std::string answer;
    bool refused = false;
    // An upgrade that waits for its servers to stop gives its outcome later, as a line of its own.
    if (!principal_->ConsoleCommand(
            std::string(line), answer, [this](const std::string& later) { Print(later); }, &refused)) {
        return false;
    }
    if (!answer.empty()) {
        Print(answer);
    }
    if (refused) {
        Refuse();  // printed as an answer, as before; a control client gets exit status 1
    }
    return true;
}

CommandRoom::Captured CommandRoom::ExecuteCaptured(std::string_view line) {
    if (capture_ != nullptr) {
        // A command may not run inside another one's capture.
        return {"refused: another command is running\n", true};
    }
    if (dialogDepth_ > 0) {
        return {
            "refused: the launcher is waiting for the operator to answer a message; try again "
            "once it is answered\n",
            true};
    }
    Captured captured;
    struct Release {
        Captured*& capture;
        ~Release() { capture = nullptr; }
    } release{capture_};
    capture_ = &captured;
    Execute(line);
    return captured;
}

platform::MsgAnswer CommandRoom::CapturedMsgBox(const std::string& text, platform::MsgIcon icon,
                                                platform::MsgButtons buttons) {
    // Into the answer, not a refusal by itself; a question is answered by the command itself.
    Print(MessageBoxLine(text, icon));
    switch (buttons) {
        case platform::MsgButtons::Ok:
            return platform::MsgAnswer::Ok;
        case platform::MsgButtons::OkCancel:
            Print("(answered ok)");
            return platform::MsgAnswer::Ok;
        default:
            Print("(answered yes)");
            return platform::MsgAnswer::Yes;
    }
}

std::string CommandRoom::CapturedOpenFile(const std::string& title) {
    Print("open file: " + title + " cancelled (no file can be chosen over the control channel)");
    return "";
}

}  // namespace tamix
