#include "frontend/console/console_frontend.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/text.h"
#include "controls/scheduler.h"
#include "core/settings_store.h"
#include "core/status_log.h"
#include "launcher/principal.h"
#include "notify/notifier.h"
#include "platform/console_capture.h"
#include "platform/event_log.h"
#include "platform/services.h"
#include "platform/termination_signals.h"
#include "shell/shell.h"
#include "supervision/supervision.h"

namespace tamix {

namespace {

// A line typed at a terminal may end in CR as well.
std::string TrimAnswer(std::string_view text) {
    return std::string(base::Trim(text, " \t\r"));
}

// The answer used when no line could be read. The button index counts from 0: for yes, no and
// cancel, 2 gives Cancel, 1 gives No and any other value gives Yes.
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

// Terminal escape sequences that switch the text colour: green, orange from the 256-colour
// palette, red, and blue for any other kind.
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

ConsoleFrontend::ConsoleFrontend(ConsoleIo io) : io_(io), out_(*io.streams.out), err_(*io.streams.err) {}

ConsoleFrontend::~ConsoleFrontend() {
    Detach();
}

void ConsoleFrontend::Detach() {
    logConnection_.Disconnect();
    if (principal_ != nullptr) {
        controls::Scheduler& loop = principal_->Scheduler();
        for (const base::Waitable waitable :
             {io_.streams.input->Waitable(), out_.Waitable(), err_.Waitable()}) {
            loop.Unwatch(waitable);
        }
        if (io_.signals != nullptr) {
            loop.Unwatch(io_.signals->Waitable());
        }
    }
    commands_.Detach();
    principal_ = nullptr;
}

void ConsoleFrontend::Attach(Principal& principal) {
    principal_ = &principal;
    commands_.Attach(principal);
    controls::Scheduler& loop = principal.Scheduler();
    loop.Coalesce(controls::Scheduler::kCoarse);
    principal.shell().StopLampTimer();
    logConnection_ = principal.log().EntryAdded.Connect(
        [this](int kind, const std::string& line) { PrintLogLine(kind, line); });
    if (!inputClosed_) {
        loop.Watch(io_.streams.input->Waitable(), [this] { ReadInput(); });
    }
    if (io_.signals != nullptr) {
        loop.Watch(io_.signals->Waitable(), [this] { ReadSignals(); });
    }
}

void ConsoleFrontend::PrintLogLine(int kind, const std::string& line) {
    // Under systemd a line the journal took with its fields would be there twice.
    if (principal_ == nullptr || !principal_->notifier().LastEntryInJournal()) {
        out_.Line(line, io_.colour ? KindColour(kind) : "");
    }
    if (hungUp_ && principal_ != nullptr) {
        principal_->Services().eventLog.Write(line);
    }
}

void ConsoleFrontend::ReadInput() {
    std::string bytes;
    const platform::TerminalRead read = io_.streams.input->ReadSome(bytes);
    if (read == platform::TerminalRead::End) {
        inputClosed_ = true;
        input_.End();
        principal_->Scheduler().Unwatch(io_.streams.input->Waitable());
        return;
    }
    input_.Feed(bytes);
    for (size_t cut = input_.TakeCutLines(); cut > 0; --cut) {
        PrintError("an input line was longer than " + std::to_string(ConsoleInput::kMaxLine) +
                   " bytes; only its beginning is used");
    }
}

void ConsoleFrontend::ReadSignals() {
    const platform::SignalsCame came = io_.signals->Drain();
    hangUps_ += came.hangUps;
    signalled_ = signalled_ || came.termination;
}

void ConsoleFrontend::WatchPendingOutput(ConsoleOutput& output) {
    const base::Waitable waitable = output.Waitable();
    controls::Scheduler& loop = principal_->Scheduler();
    if (!output.Pending() || !waitable.Valid() || loop.Watched(waitable)) {
        return;
    }
    loop.Watch(waitable, controls::Readiness::Writable, [this, &output, waitable](controls::Readiness) {
        output.Flush();
        if (!output.Pending() || !output.Waitable().Valid()) {
            principal_->Scheduler().Unwatch(waitable);
        }
    });
}

void ConsoleFrontend::Pump() {
    // Until the next timer or call for later; with neither, until input, a signal, output taken by
    // its reader or another watched waitable.
    controls::Scheduler& loop = principal_->Scheduler();
    WatchPendingOutput(out_);
    WatchPendingOutput(err_);
    const std::optional<int64_t> wait = loop.MsUntilNextDue();
    const int timeout = wait ? static_cast<int>(std::min<int64_t>(*wait, 24LL * 3600 * 1000)) : -1;
    io_.waitForWatches(loop, timeout);
    if (!principal_->ExitRequested()) {
        loop.RunDue();
    }
}

bool ConsoleFrontend::WaitLine(std::string& line) {
    for (;;) {
        if (input_.Next(line)) {
            return true;
        }
        if (inputClosed_ || signalled_ || principal_ == nullptr || principal_->ExitRequested()) {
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
        if (input_.Next(line)) {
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
    // Set before the call, since the call may ask questions or return without an exit request, and
    // Run must not start the stop again.
    stopping_ = true;
    principal_->shell().StopServersAndClose();
}

// The terminal is gone (an ssh session that dropped): the launcher goes on supervising. The settings
// are saved now, since nobody may be left to close it the normal way, and the log goes where an
// operator can still read it.
void ConsoleFrontend::HangUp() {
    // Hang-ups that piled up are handled as one. A later one saves the settings again but adds no
    // second log entry.
    hangUps_ = 0;
    principal_->settings().SaveSettings();
    if (hungUp_) {
        return;
    }
    // Set before the entry is added, so that PrintLogLine already copies this entry to the event
    // log.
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
    if (commands_.Capturing()) {
        return commands_.CapturedMsgBox(text, icon, buttons);
    }
    PrintError(MessageBoxLine(text, icon));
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
    commands_.EnterDialog();
    const bool answered = WaitLine(line);
    commands_.LeaveDialog();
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
    if (commands_.Capturing()) {
        return commands_.CapturedOpenFile(title);
    }
    PrintError("open file: " + title + " [" + filter + "] in " + initialFolder +
               " (a path, or an empty line to cancel)");
    std::string line;
    commands_.EnterDialog();
    const bool answered = WaitLine(line);
    commands_.LeaveDialog();
    return answered ? TrimAnswer(line) : "";
}

void ConsoleFrontend::Show(uint32_t window, const std::string& captureFile, const std::string& title) {
    // A server taken over writes to no capture of this launcher: what lies there is a dead process's.
    if (principal_ && window != 0) {
        for (int i = 0; i < kComponentCount; ++i) {
            const Component& record = principal_->supervision().Record(i);
            if (record.ConsoleWindow == window && record.ProcessId != 0 && !record.OutputCaptured) {
                commands_.ShowConsole(i);
                return;
            }
        }
    }
    Print("== " + title + " console ==");
    for (const std::string& line : platform::ReadCurrentOutput(captureFile, kConsoleTailLines)) {
        Print(line);
    }
    Print("== end of " + title + " console ==");
}

void ConsoleFrontend::Hide(uint32_t) {}

}  // namespace tamix
