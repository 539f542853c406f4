#include "frontend/console/console_frontend.h"

#include <poll.h>

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/text.h"
#include "controls/scheduler.h"
#include "launcher/principal.h"
#include "core/status_log.h"
#include "platform/console_capture.h"
#include "shell/shell.h"

namespace tamix {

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

// Message texts use CR LF inside; a terminal wants LF.
std::string TerminalText(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out += text[i];
    }
    return out;
}

// A line typed at a terminal may end in CR as well.
std::string TrimAnswer(std::string_view text) {
    return std::string(base::Trim(text, " \t\r"));
}

platform::MsgAnswer DefaultAnswer(platform::MsgButtons buttons, int defaultButton) {
    using platform::MsgAnswer;
    switch (buttons) {
        case platform::MsgButtons::Ok:
            return MsgAnswer::Ok;
        case platform::MsgButtons::OkCancel:
            return defaultButton == 1 ? MsgAnswer::Cancel : MsgAnswer::Ok;
        case platform::MsgButtons::YesNo:
            return defaultButton == 1 ? MsgAnswer::No : MsgAnswer::Yes;
        case platform::MsgButtons::YesNoCancel:
            return defaultButton == 2   ? MsgAnswer::Cancel
                   : defaultButton == 1 ? MsgAnswer::No
                                        : MsgAnswer::Yes;
    }
    return MsgAnswer::Ok;
}

const char* KindColour(int kind) {
    switch (kind) {
        case Info:
            return "\033[32m";
        case Warning:
            return "\033[38;5;208m";
        case Error:
            return "\033[31m";
        default:
            return "\033[34m";
    }
}

}  // namespace

ConsoleFrontend::ConsoleFrontend(ConsoleIo io) : io_(io) {
    AddBuiltInCommands();
}

ConsoleFrontend::~ConsoleFrontend() {
    Detach();
}

void ConsoleFrontend::Detach() {
    logConnection_.Disconnect();
    principal_ = nullptr;
}

void ConsoleFrontend::Attach(Principal& principal) {
    principal_ = &principal;
    logConnection_ = principal.log().EntryAdded.Connect(
        [this](int kind, const std::string& line) { PrintLogLine(kind, line); });
}

void ConsoleFrontend::WriteLine(std::FILE* file, const std::string& line) {
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
    std::fflush(file);
}

void ConsoleFrontend::Print(const std::string& line) {
    if (capture_ != nullptr) {
        capture_->text += line + "\n";
        return;
    }
    WriteLine(io_.out, line);
}

void ConsoleFrontend::PrintError(const std::string& line) {
    if (capture_ != nullptr) {
        capture_->text += line + "\n";
        capture_->refused = true;
        return;
    }
    WriteLine(io_.err, line);
}

void ConsoleFrontend::Refuse() {
    if (capture_ != nullptr) {
        capture_->refused = true;
    }
}

ConsoleFrontend::Captured ConsoleFrontend::ExecuteCaptured(std::string_view line) {
    Captured captured;
    if (capture_ != nullptr) {
        // A command may not run inside another one's capture.
        captured = {"refused: another command is running\n", true};
        return captured;
    }
    if (dialogDepth_ > 0) {
        captured = {
            "refused: the launcher is waiting for the operator to answer a message; try again "
            "once it is answered\n",
            true};
        return captured;
    }
    capture_ = &captured;
    try {
        Execute(line);
    } catch (...) {
        capture_ = nullptr;
        throw;
    }
    capture_ = nullptr;
    return captured;
}

void ConsoleFrontend::WatchFd(int fd, std::function<void()> onReadable) {
    extraFd_ = onReadable ? fd : -1;
    extraReadable_ = std::move(onReadable);
}

void ConsoleFrontend::PrintLogLine(int kind, const std::string& line) {
    // The log is the launcher's, not a command's answer: it always goes to stdout.
    if (io_.colour) {
        WriteLine(io_.out, std::string(KindColour(kind)) + line + "\033[0m");
    } else {
        WriteLine(io_.out, line);
    }
}

void ConsoleFrontend::ReadInput() {
    char buffer[4096];
    const ssize_t n = ::read(io_.inFd, buffer, sizeof buffer);
    if (n < 0) {
        if (errno != EINTR && errno != EAGAIN) {
            inputClosed_ = true;
        }
        return;
    }
    if (n == 0) {
        inputClosed_ = true;
        if (!partial_.empty()) {
            lines_.push_back(std::move(partial_));
            partial_.clear();
        }
        return;
    }
    partial_.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
        std::string line = partial_.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines_.push_back(std::move(line));
        partial_.erase(0, end + 1);
    }
}

void ConsoleFrontend::ReadSignals() {
    char buffer[64];
    while (::read(io_.signalFd, buffer, sizeof buffer) > 0) {
        signalled_ = true;
    }
}

void ConsoleFrontend::Pump(int maxWaitMs) {
    int timeout = maxWaitMs;
    if (principal_ != nullptr) {
        if (auto due = principal_->Scheduler().MsUntilNextDue()) {
            timeout = static_cast<int>(std::min<int64_t>(*due, maxWaitMs));
        }
    }
    std::vector<pollfd> fds;
    int inIndex = -1, signalIndex = -1, extraIndex = -1;
    if (!inputClosed_) {
        inIndex = static_cast<int>(fds.size());
        fds.push_back(pollfd{io_.inFd, POLLIN, 0});
    }
    if (io_.signalFd >= 0) {
        signalIndex = static_cast<int>(fds.size());
        fds.push_back(pollfd{io_.signalFd, POLLIN, 0});
    }
    if (extraFd_ >= 0 && capture_ == nullptr) {
        extraIndex = static_cast<int>(fds.size());
        fds.push_back(pollfd{extraFd_, POLLIN, 0});
    }
    // The scheduler's watched descriptors (a server's end) wake the loop at once.
    const size_t firstWatched = fds.size();
    if (principal_ != nullptr) {
        for (int fd : principal_->Scheduler().WatchedFds()) {
            fds.push_back(pollfd{fd, POLLIN, 0});
        }
    }
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready > 0) {
        if (signalIndex >= 0 && fds[signalIndex].revents != 0) {
            ReadSignals();
        }
        if (inIndex >= 0 && fds[inIndex].revents != 0) {
            ReadInput();
        }
        if (extraIndex >= 0 && fds[extraIndex].revents != 0 && extraReadable_) {
            extraReadable_();
        }
        for (size_t k = firstWatched; k < fds.size() && principal_ != nullptr; ++k) {
            if (fds[k].revents != 0) {
                principal_->Scheduler().FdReady(fds[k].fd);
            }
        }
    }
    if (principal_ != nullptr && !principal_->ExitRequested()) {
        principal_->Scheduler().RunDue();
    }
}

bool ConsoleFrontend::WaitLine(std::string& line) {
    for (;;) {
        if (!lines_.empty()) {
            line = std::move(lines_.front());
            lines_.pop_front();
            return true;
        }
        if (inputClosed_ || signalled_ || (principal_ != nullptr && principal_->ExitRequested())) {
            return false;
        }
        Pump(1000);
    }
}

int ConsoleFrontend::Run() {
    if (principal_ == nullptr) {
        return 1;
    }
    while (!principal_->ExitRequested()) {
        if (signalled_ && !stopping_) {
            StopAndClose();
            continue;
        }
        if (!lines_.empty()) {
            std::string line = std::move(lines_.front());
            lines_.pop_front();
            Execute(line);
            continue;
        }
        Pump(1000);
    }
    return principal_->ExitCode();
}

void ConsoleFrontend::StopAndClose() {
    stopping_ = true;
    principal_->shell().StopServersAndClose();
}

platform::MsgAnswer ConsoleFrontend::MsgBox(const std::string& text, platform::MsgIcon icon,
                                            platform::MsgButtons buttons, int defaultButton,
                                            const std::string&) {
    if (capture_ != nullptr) {
        // Into the answer, not a refusal by itself; a question is answered by the command itself.
        capture_->text += std::string(IconWord(icon)) + ": " + TerminalText(text) + "\n";
        switch (buttons) {
            case platform::MsgButtons::Ok:
                return platform::MsgAnswer::Ok;
            case platform::MsgButtons::OkCancel:
                capture_->text += "(answered ok)\n";
                return platform::MsgAnswer::Ok;
            default:
                capture_->text += "(answered yes)\n";
                return platform::MsgAnswer::Yes;
        }
    }
    PrintError(std::string(IconWord(icon)) + ": " + TerminalText(text));
    const platform::MsgAnswer fallback = DefaultAnswer(buttons, defaultButton);
    switch (buttons) {
        case platform::MsgButtons::Ok:
            return platform::MsgAnswer::Ok;
        case platform::MsgButtons::OkCancel:
            PrintError("(answer ok or cancel)");
            break;
        case platform::MsgButtons::YesNo:
            PrintError("(answer yes or no)");
            break;
        case platform::MsgButtons::YesNoCancel:
            PrintError("(answer yes, no or cancel)");
            break;
    }
    std::string line;
    EnterDialog();
    const bool answered = WaitLine(line);
    LeaveDialog();
    if (!answered) {
        return fallback;
    }
    const std::string answer = base::LowerCase(TrimAnswer(line));
    const bool yes = answer == "y" || answer == "yes";
    switch (buttons) {
        case platform::MsgButtons::OkCancel:
            return (yes || answer == "ok") ? platform::MsgAnswer::Ok : platform::MsgAnswer::Cancel;
        case platform::MsgButtons::YesNoCancel:
            if (answer == "c" || answer == "cancel") {
                return platform::MsgAnswer::Cancel;
            }
            [[fallthrough]];
        default:
            return yes ? platform::MsgAnswer::Yes : platform::MsgAnswer::No;
    }
}

std::string ConsoleFrontend::OpenFile(const std::string& title, const std::string& filter,
                                      const std::string& initialFolder) {
    if (capture_ != nullptr) {
        Print("open file: " + title + " cancelled (no file can be chosen over the control channel)");
        return "";
    }
    PrintError("open file: " + title + " [" + filter + "] in " + initialFolder +
               " (a path, or an empty line to cancel)");
    std::string line;
    EnterDialog();
    const bool answered = WaitLine(line);
    LeaveDialog();
    return answered ? TrimAnswer(line) : "";
}

void ConsoleFrontend::Show(uint32_t, const std::string& captureFile, const std::string& title) {
    Print("== " + title + " console ==");
    for (const std::string& line : platform::ReadCurrentOutput(captureFile, kConsoleTailLines)) {
        Print(line);
    }
    Print("== end of " + title + " console ==");
}

void ConsoleFrontend::Hide(uint32_t) {}

}  // namespace tamix
