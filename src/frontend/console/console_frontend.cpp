#include "frontend/console/console_frontend.h"

#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <optional>
#include <cerrno>
#include <utility>
#include <vector>

#include "base/monotonic.h"
#include "base/text.h"
#include "controls/scheduler.h"
#include "core/settings_store.h"
#include "core/status_log.h"
#include "launcher/principal.h"
#include "platform/console_capture.h"
#include "platform/event_log.h"
#include "platform/services.h"
#include "platform/termination_signals.h"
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

ConsoleFrontend::ConsoleFrontend(ConsoleIo io) : io_(io), out_(io.outFd), err_(io.errFd) {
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
    principal.Scheduler().Coalesce(controls::Scheduler::kCoarse);
    principal.shell().StopLampTimer();
    logConnection_ = principal.log().EntryAdded.Connect(
        [this](int kind, const std::string& line) { PrintLogLine(kind, line); });
}

void ConsoleFrontend::Print(const std::string& line) {
    if (capture_ != nullptr) {
        capture_->text += line + "\n";
        return;
    }
    out_.Line(line);
}

void ConsoleFrontend::PrintError(const std::string& line) {
    if (capture_ != nullptr) {
        capture_->text += line + "\n";
        capture_->refused = true;
        return;
    }
    err_.Line(line);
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

void ConsoleFrontend::PrintLogLine(int kind, const std::string& line) {
    out_.Line(line, io_.colour ? KindColour(kind) : "");
    if (hungUp_ && principal_ != nullptr) {
        principal_->Services().eventLog.Write(line);
    }
}

int ConsoleFrontend::WatchFd(int fd, short events, FdCallback ready) {
    const int id = nextWatchId_++;
    watches_.push_back(FdWatch{id, fd, events, std::move(ready)});
    return id;
}

void ConsoleFrontend::UnwatchFd(int id) {
    // Only marked here: a callback may stop its own watch while the loop walks the list.
    for (FdWatch& watch : watches_) {
        if (watch.id == id) {
            watch.fd = -1;
        }
    }
}

void ConsoleFrontend::ReadInput() {
    char buffer[16384];
    const ssize_t n = ::read(io_.inFd, buffer, sizeof buffer);
    if (n < 0) {
        if (errno != EINTR && errno != EAGAIN) {
            inputClosed_ = true;
            input_.End();
        }
        return;
    }
    if (n == 0) {
        inputClosed_ = true;
        input_.End();
        return;
    }
    input_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
    for (size_t cut = input_.TakeCutLines(); cut > 0; --cut) {
        PrintError("an input line was longer than " + std::to_string(ConsoleInput::kMaxLine) +
                   " bytes; only its beginning is used");
    }
}

void ConsoleFrontend::ReadSignals() {
    char buffer[64];
    for (ssize_t n; (n = ::read(io_.signalFd, buffer, sizeof buffer)) > 0;) {
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == platform::kHangUpByte) {
                ++hangUps_;
            } else {
                signalled_ = true;
            }
        }
    }
}

void ConsoleFrontend::After(int ms, std::function<void()> due) {
    after_ = std::move(due);
    afterAtMs_ = base::MonotonicMs() + std::max(ms, 0);
}

void ConsoleFrontend::Pump() {
    // Until the next timer or call for later; with neither, until input, a signal or a watched
    // descriptor.
    std::optional<int64_t> wait;
    if (principal_ != nullptr) {
        wait = principal_->Scheduler().MsUntilNextDue();
    }
    if (after_) {
        const int64_t left = std::max<int64_t>(afterAtMs_ - base::MonotonicMs(), 0);
        wait = wait ? std::min(*wait, left) : left;
    }
    const int timeout = wait ? static_cast<int>(std::min<int64_t>(*wait, 24LL * 3600 * 1000)) : -1;
    enum Source { kInput, kSignals, kOut, kErr, kWatch };
    std::vector<pollfd> fds;
    std::vector<std::pair<Source, int>> sources;  // with the watch id for kWatch
    // Room for the usual few at once: the loop wakes for every tick.
    fds.reserve(8 + watches_.size());
    sources.reserve(8 + watches_.size());
    auto add = [&](int fd, short events, Source source, int watchId = 0) {
        fds.push_back(pollfd{fd, events, 0});
        sources.emplace_back(source, watchId);
    };
    if (!inputClosed_) {
        add(io_.inFd, POLLIN, kInput);
    }
    if (io_.signalFd >= 0) {
        add(io_.signalFd, POLLIN, kSignals);
    }
    if (out_.Pending()) {
        add(out_.PollFd(), POLLOUT, kOut);
    }
    if (err_.Pending()) {
        add(err_.PollFd(), POLLOUT, kErr);
    }
    for (const FdWatch& watch : watches_) {
        if (watch.fd >= 0 && !watch.running) {
            add(watch.fd, watch.events, kWatch, watch.id);
        }
    }
    // The scheduler's watched descriptors (a server's end) wake the loop at once.
    const size_t firstScheduled = fds.size();
    std::vector<int> scheduled;
    if (principal_ != nullptr) {
        scheduled = principal_->Scheduler().WatchedFds();
        for (int fd : scheduled) {
            fds.push_back(pollfd{fd, POLLIN, 0});
        }
    }
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    for (size_t k = firstScheduled; ready > 0 && k < fds.size() && principal_ != nullptr; ++k) {
        if (fds[k].revents != 0) {
            principal_->Scheduler().FdReady(fds[k].fd);
        }
    }
    fds.resize(firstScheduled);
    // Watches come last and at most one is called per pass: a callback may run a nested loop, after
    // which the other results of this poll are stale (a read on them could block).
    bool calledWatch = false;
    for (size_t i = 0; ready > 0 && i < fds.size() && !calledWatch; ++i) {
        if (fds[i].revents == 0) {
            continue;
        }
        switch (sources[i].first) {
            case kInput:
                ReadInput();
                break;
            case kSignals:
                ReadSignals();
                break;
            case kOut:
                out_.Flush();
                break;
            case kErr:
                err_.Flush();
                break;
            case kWatch: {
                // By id: a callback may add or drop watches (a nested loop drops the stopped ones).
                const int id = sources[i].second;
                const short revents = fds[i].revents;
                auto found = [this, id] {
                    return std::find_if(watches_.begin(), watches_.end(),
                                        [id](const FdWatch& w) { return w.id == id; });
                };
                if (found() == watches_.end() || found()->fd < 0) {
                    break;
                }
                FdCallback callback = found()->ready;
                found()->running = true;
                calledWatch = true;
                callback(revents);
                if (auto it = found(); it != watches_.end()) {
                    it->running = false;
                    if ((revents & POLLNVAL) != 0) {
                        it->fd = -1;  // closed without UnwatchFd: told once, then dropped
                    }
                    std::rotate(it, it + 1, watches_.end());  // the others go first next time
                }
                break;
            }
        }
    }
    std::erase_if(watches_, [](const FdWatch& w) { return w.fd < 0 && !w.running; });
    if (principal_ != nullptr && !principal_->ExitRequested()) {
        principal_->Scheduler().RunDue();
    }
    if (after_ && base::MonotonicMs() >= afterAtMs_) {
        const std::function<void()> due = std::move(after_);
        after_ = nullptr;
        due();
    }
}

bool ConsoleFrontend::NextLine(std::string& line) {
    return input_.Next(line);
}

bool ConsoleFrontend::WaitLine(std::string& line) {
    for (;;) {
        if (NextLine(line)) {
            return true;
        }
        if (inputClosed_ || signalled_ || (principal_ != nullptr && principal_->ExitRequested())) {
            return false;
        }
        Pump();
    }
}

int ConsoleFrontend::Run() {
    if (principal_ == nullptr) {
        return 1;
    }
    std::string line;
    while (!principal_->ExitRequested()) {
        if (signalled_ && !stopping_) {
            StopAndClose();
            continue;
        }
        if (hangUps_ > 0) {
            HangUp();
            continue;
        }
        if (NextLine(line)) {
            Execute(line);
            continue;
        }
        Pump();
    }
    // What the reader has not taken yet, for a moment; the loop has nothing left to watch.
    out_.Drain(500);
    err_.Drain(500);
    return principal_->ExitCode();
}

void ConsoleFrontend::StopAndClose() {
    stopping_ = true;
    principal_->shell().StopServersAndClose();
}

// The terminal is gone (an ssh session that dropped): the launcher goes on supervising. The settings
// are saved now, since nobody may be left to close it the normal way, and the log goes where an
// operator can still read it.
void ConsoleFrontend::HangUp() {
    hangUps_ = 0;
    principal_->settings().SaveSettings();
    if (hungUp_) {
        return;
    }
    hungUp_ = true;
    const bool switchedOn = principal_->log().WriteLogFileThisRun();
    principal_->AddLogEntry(
        std::string("The terminal was lost (SIGHUP): the settings are saved and the launcher goes on "
                    "supervising; its log goes to the system log") +
            (switchedOn ? " and to the daily log file, switched on for this run" : " and the daily log file"),
        Warning);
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
