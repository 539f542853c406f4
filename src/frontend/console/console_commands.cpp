// The console's built-in commands.
#include <exception>
#include <string>

#include "control/control_protocol.h"
#include "controls/button.h"
#include "controls/control.h"
#include "controls/form.h"
#include "core/server_descriptor.h"
#include "core/status_log.h"
#include "frontend/console/console_frontend.h"
#include "launcher/principal.h"
#include "platform/console_capture.h"
#include "shell/shell.h"
#include "supervision/supervision.h"

namespace tamix {

namespace {

// Input echoed back in a message: a huge line is not repeated whole.
std::string Echo(std::string_view text) {
    // Up to 80 bytes come back unchanged. 81 bytes give the first 80, then "... (81 bytes)", so
    // the reader sees that the text was cut and how long it was.
    constexpr size_t kShown = 80;
    if (text.size() <= kShown) {
        return std::string(text);
    }
    return std::string(text.substr(0, kShown)) + "... (" + std::to_string(text.size()) + " bytes)";
}

// The first word and the rest behind it (blanks between them dropped).
std::pair<std::string, std::string_view> SplitWord(std::string_view text) {
    // A text of nothing but blanks gives two empty parts, which Execute takes as nothing to do.
    // The second part is a view into the caller's text, so it must not be kept longer than that
    // text.
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        return {"", ""};
    }
    text.remove_prefix(start);
    const size_t end = text.find_first_of(" \t");
    if (end == std::string_view::npos) {
        return {std::string(text), ""};
    }
    std::string_view rest = text.substr(end);
    // When only blanks follow the word, the search returns npos, and the min turns that into the
    // full length, so the rest becomes empty instead of the prefix running past the end. "TTO(2)
    // 60" splits into "TTO(2)" and "60". Blanks at the end of the rest are kept.
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    return {std::string(text.substr(0, end)), rest};
}

// The server's index in kServers, by an exact, case-sensitive match of its word. An unknown or
// missing word gives -1, so callers must test for a negative result before they index with it.
int ComponentOf(std::string_view word) {
    for (int i = 0; i < kComponentCount; ++i) {
        if (word == kServers[i].word) {
            return i;
        }
    }
    return -1;
}

}  // namespace

// Blank lines and lines starting with # are dropped before principal_ is tested, so they cause no
// error even while no launcher is attached. The handlers use principal_ without a test of their
// own and rely on the one made here.
void ConsoleFrontend::Execute(std::string_view line) {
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
        // A built-in command wins over a subsystem command of the same name. Any other line goes
        // whole to the subsystems, and the error is printed only when they decline it too.
        if (found != commands_.end()) {
            found->second.handler(rest);
        } else if (!SubsystemCommand(line)) {
            PrintError("unknown command '" + Echo(name) + "' (try help)");
        }
    } catch (const std::exception& error) {
        // A handler's exception is reported here with the line that caused it, so the loop that
        // called Execute does not have to deal with it.
        principal_->HandlerFailed("command '" + Echo(line) + "'", error.what());
    } catch (...) {
        principal_->HandlerFailed("command '" + Echo(line) + "'", "unknown exception");
    }
}

bool ConsoleFrontend::SubsystemCommand(std::string_view line) {
    std::string answer;
    if (!principal_->ConsoleCommand(std::string(line), answer, [this](const std::string& later) { Print(later); })) {
        return false;
    }
    if (!answer.empty()) {
        Print(answer);
    }
    return true;
}

// Adding a name again replaces the earlier command. The usage text is both the line that help
// prints and the hint the forwarded commands give after a refusal.
void ConsoleFrontend::AddCommand(const std::string& name, const std::string& usage, Handler handler) {
    commands_[name] = Command{usage, std::move(handler)};
}

void ConsoleFrontend::ClickByName(std::string_view name) {
    controls::Control* control = principal_->Form().Find(name);
    if (control == nullptr) {
        PrintError("no control named '" + Echo(name) + "'");
    } else if (!control->PerformClick()) {
        PrintError(Echo(name) + " cannot be clicked now");
    }
}

// Works through the form's own buttons, so a typed command takes the same path as a click. A
// single server's button bears the server's index, while "all" has separate buttons, 3 to start
// and 4 to stop, and is therefore sorted out before the index lookup.
void ConsoleFrontend::StartStop(std::string_view rest, bool start) {
    const std::string word = SplitWord(rest).first;
    if (word == "all") {
        ClickByName(start ? "bStart(3)" : "bStart(4)");
        return;
    }
    const int i = ComponentOf(word);
    if (i < 0) {
        PrintError(std::string("usage: ") + (start ? "start" : "stop") + " login|char|map|all");
        return;
    }
    auto& button = principal_->Form().Get<controls::Button>("bStart", i);
    // The button toggles, so it is pressed only when it says what was asked.
    if (button.Caption() != (start ? "Start" : "Stop")) {
        PrintError(std::string(kServers[i].prefix) + (start ? " is running already" : " is not running"));
        return;
    }
    button.PerformClick();
}

// Unlike the window button this never toggles: a terminal has nothing to hide, and each request
// prints what the server's console shows now.
void ConsoleFrontend::ShowConsole(int i) {
    ServerWatcher& watcher = principal_->supervision().Watcher(i);
    const Component& record = watcher.Record();
    const std::string exe = watcher.Settings().exe;
    const std::string title = exe.empty() ? std::string(kServers[i].serverName) : exe;
    Print("== " + title + " console ==");
    if (exe.empty()) {
        Print("(no executable is selected)");
    } else if (record.ProcessId != 0 && !record.OutputCaptured) {
        Print("(" + exe + " was taken over: its output was not captured by this launcher)");
    } else {
        if (record.ProcessId == 0) {
            Print("(" + exe + " is not running; its last output:)");
        }
        const std::string capture = platform::ConsoleCaptureFile(principal_->ServerRoot, exe);
        const auto lines = platform::ReadCurrentOutput(capture, kConsoleTailLines);
        if (lines.empty()) {
            Print("(no output yet)");
        }
        for (const std::string& line : lines) {
            Print(line);
        }
    }
    Print("== end of " + title + " console ==");
}

void ConsoleFrontend::AddBuiltInCommands() {
    AddCommand("help", "help", [this](std::string_view) {
        for (const auto& [name, command] : commands_) {
            Print(command.usage);
        }
    });
    AddCommand("click", "click NAME            press a control, e.g. click bStart(3)",
               [this](std::string_view rest) { ClickByName(SplitWord(rest).first); });
    AddCommand("set", "set NAME VALUE        set a control as the operator would, e.g. set TTO(2) 60",
               [this](std::string_view rest) {
                   auto [name, value] = SplitWord(rest);
                   controls::Control* control = principal_->Form().Find(name);
                   if (control == nullptr) {
                       PrintError("no control named '" + Echo(name) + "'");
                   } else if (!control->SetFromText(value)) {
                       PrintError("cannot set " + name + " to '" + Echo(value) + "'");
                   }
               });
    AddCommand("get", "get NAME              print a control's value, e.g. get lblErr",
               [this](std::string_view rest) {
                   const std::string name = SplitWord(rest).first;
                   if (controls::Control* control = principal_->Form().Find(name)) {
                       Print(control->GetText());
                   } else {
                       PrintError("no control named '" + Echo(name) + "'");
                   }
               });
    AddCommand(
        "status", "status [--json]       one line per server: status, pid, priority; --json for scripts",
        [this](std::string_view rest) {
            const std::string option = SplitWord(rest).first;
            if (!option.empty() && option != "--json") {
                PrintError("usage: status [--json]");
                return;
            }
            std::string json = "{\"servers\":[";
            for (int i = 0; i < kComponentCount; ++i) {
                ServerWatcher& watcher = principal_->supervision().Watcher(i);
                const std::string priority = watcher.Settings().priorityText;
                const std::string pid = std::to_string(watcher.Record().ProcessId);
                if (option.empty()) {
                    Print(std::string(kServers[i].prefix) + ": " + watcher.StatusText() + ", pid " + pid +
                          ", priority " + (priority.empty() ? "-" : priority));
                    continue;
                }
                const auto nextTry = watcher.NextTry();
                json += std::string(i > 0 ? "," : "") + "{\"name\":" + control::JsonQuote(kServers[i].word) +
                        ",\"status\":" + control::JsonQuote(watcher.StatusWord()) + ",\"pid\":" + pid +
                        ",\"priority\":" + (priority.empty() ? "null" : control::JsonQuote(priority)) +
                        ",\"since\":" + control::JsonQuote(IsoDateTimeText(watcher.PhaseSince())) +
                        (nextTry ? ",\"next_try\":" + control::JsonQuote(IsoDateTimeText(*nextTry)) : "") + "}";
            }
            if (!option.empty()) {
                Print(json + "]}");
            }
        });
    AddCommand("start", "start login|char|map|all", [this](std::string_view rest) { StartStop(rest, true); });
    AddCommand("stop", "stop login|char|map|all", [this](std::string_view rest) { StartStop(rest, false); });
    AddCommand("show", "show login|char|map   print a server's last console lines",
               [this](std::string_view rest) {
                   const int i = ComponentOf(SplitWord(rest).first);
                   if (i < 0) {
                       PrintError("usage: show login|char|map");
                       return;
                   }
                   ShowConsole(i);
               });
    AddCommand("hide", "hide login|char|map   hide a server's console", [this](std::string_view rest) {
        const int i = ComponentOf(SplitWord(rest).first);
        if (i < 0) {
            PrintError("usage: hide login|char|map");
            return;
        }
        // The window button's toggle starts over, as after a hide there.
        ServerWatcher& watcher = principal_->supervision().Watcher(i);
        watcher.ResetWindowShown();
        principal_->supervision().ShowComponentWindow(watcher.Record().ConsoleWindow, true);
    });
    AddCommand("close", "close                 end the launcher (refused while servers are held)",
               [this](std::string_view) {
                   if (!principal_->shell().RequestClose()) {
                       Refuse();
                   }
               });
    AddCommand("unload", "unload                end the launcher and leave the servers running",
               [this](std::string_view) {
                   principal_->shell().UnloadLauncher();
                   if (!principal_->ExitRequested()) {
                       Refuse();
                   }
               });
    // The randomizer's and the upgrade's own commands: the line goes to them whole.
    auto forward = [this](const std::string& word) {
        return [this, word](std::string_view rest) {
            if (!SubsystemCommand(rest.empty() ? word : word + " " + std::string(rest))) {
                PrintError("usage: " + commands_[word].usage);
            }
        };
    };
    AddCommand("randomize", "randomize             randomize the battle configuration now",
               forward("randomize"));
    AddCommand("rules", "rules                 list the randomizer's rules", forward("rules"));
    AddCommand("rule", "rule NAME MIN MAX     add or change the rule of a battle parameter", forward("rule"));
    AddCommand("unrule", "unrule NAME           remove the rule of a battle parameter", forward("unrule"));
    AddCommand("calendar",
               "calendar              list the randomize calendar; calendar add DAY HH:MM yes|no, "
               "calendar remove DAY HH:MM edit it",
               forward("calendar"));
    AddCommand("upgrade", "upgrade               upgrade the servers from the FROM files now",
               forward("upgrade"));
}

}  // namespace tamix
