// The command room's built-in commands.
#include <string>

#include "commands/command_room.h"
#include "commands/command_words.h"
#include "control/control_protocol.h"
#include "controls/check_box.h"
#include "controls/control.h"
#include "controls/form.h"
#include "controls/option_button.h"
#include "core/server_descriptor.h"
#include "core/status_log.h"
#include "launcher/principal.h"
#include "platform/console_capture.h"
#include "shell/shell.h"
#include "supervision/supervision.h"

namespace tamix {

using command_words::Echo;
using command_words::SplitWord;

namespace {

int ComponentOf(std::string_view word) {
    for (int i = 0; i < kComponentCount; ++i) {
        if (word == kServers[i].word) {
            return i;
        }
    }
    return -1;
}

// Why a value was refused, where the control's kind says it: "" when it does not.
std::string WhatItTakes(const controls::Control& control) {
    if (!control.Enabled()) {
        return "";
    }
    if (dynamic_cast<const controls::OptionButton*>(&control) != nullptr) {
        // Only 1 does something: a selected option is left by choosing another one.
        return ": an option button takes 1 (it is cleared by setting another of its group to 1)";
    }
    if (dynamic_cast<const controls::CheckBox*>(&control) != nullptr) {
        return ": a check box takes 0 or 1";
    }
    return "";
}

}  // namespace

std::string CommandRoom::StatusWord(int i) const {
    return principal_->supervision().Watcher(i).StatusText();
}

void CommandRoom::ClickByName(std::string_view name) {
    controls::Control* control = principal_->Form().Find(name);
    if (control == nullptr) {
        PrintError("no control named '" + Echo(name) + "'");
    } else if (!control->PerformClick()) {
        PrintError(Echo(name) + " cannot be clicked now");
    }
}

void CommandRoom::StartStop(std::string_view rest, bool start) {
    Supervision& supervision = principal_->supervision();
    const std::string word = SplitWord(rest).first;
    if (word == "all") {
        if (start) {
            supervision.StartServers(kComponentCount);
        } else {
            supervision.StopServers(kComponentCount);
        }
        return;
    }
    const int i = ComponentOf(word);
    if (i < 0) {
        PrintError(std::string("usage: ") + (start ? "start" : "stop") + " login|char|map|all");
        return;
    }
    // Asked of the watcher, not of the window: one waiting to retry after a crash loop holds no
    // process and may be started now.
    const WatchPhase phase = supervision.Watcher(i).Phase();
    if (start) {
        if (phase != WatchPhase::Stopped && phase != WatchPhase::WaitingToRetry) {
            PrintError(std::string(kServers[i].prefix) + " is running already");
            return;
        }
        supervision.StartServers(i);
    } else {
        if (phase == WatchPhase::Stopped) {
            PrintError(std::string(kServers[i].prefix) + " is not running");
            return;
        }
        supervision.StopServers(i);
    }
}

void CommandRoom::Status(std::string_view rest) {
    const std::string option = SplitWord(rest).first;
    if (!option.empty() && option != "--json") {
        PrintError("usage: status [--json]");
        return;
    }
    std::string json = "{\"servers\":[";
    for (int i = 0; i < kComponentCount; ++i) {
        ServerWatcher& watcher = principal_->supervision().Watcher(i);
        // The priority the process really has: the system may have refused the selected one.
        const std::string selected = watcher.Settings().priorityText;
        const std::string running = principal_->supervision().RunningPriorityText(i);
        const std::string priority = running.empty() ? selected : running;
        const bool differs = !running.empty() && running != selected;
        const std::string pid = std::to_string(watcher.ShownPid());
        if (option.empty()) {
            Print(std::string(kServers[i].prefix) + ": " + StatusWord(i) + ", pid " + pid + ", priority " +
                  (priority.empty() ? "-" : priority) +
                  (differs ? " (" + (selected.empty() ? std::string("-") : selected) + " selected)" : ""));
            continue;
        }
        // The word alone; when the phase began and when a retry is due beside it.
        const auto nextTry = watcher.NextTry();
        json +=
            std::string(i > 0 ? "," : "") + "{\"name\":" + control::JsonQuote(kServers[i].word) +
            ",\"status\":" + control::JsonQuote(watcher.StatusWord()) + ",\"pid\":" + pid +
            ",\"priority\":" + (priority.empty() ? "null" : control::JsonQuote(priority)) +
            (differs ? ",\"selected_priority\":" + (selected.empty() ? "null" : control::JsonQuote(selected))
                     : std::string()) +
            ",\"since\":" + control::JsonQuote(IsoDateTimeText(watcher.PhaseSince())) +
            (nextTry ? ",\"next_try\":" + control::JsonQuote(IsoDateTimeText(*nextTry)) : "") + "}";
    }
    if (!option.empty()) {
        Print(json + "]}");
    }
}

// Unlike the window button this never toggles: a terminal has nothing to hide, and each request
// prints what the server's console shows now.
void CommandRoom::ShowConsole(int i) {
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

void CommandRoom::AddBuiltInCommands() {
    AddNotifyCommands();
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
                       PrintError("cannot set " + name + " to '" + Echo(value) + "'" + WhatItTakes(*control));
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
    AddCommand("status",
               "status [--json]       one line per server: status, pid, priority; --json for scripts",
               [this](std::string_view rest) { Status(rest); });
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
                   if (principal_->shell().Leaving()) {
                       Print("the launcher is already leaving");
                       return;
                   }
                   // It ends once the stops under way are over.
                   if (!principal_->shell().UnloadLauncher()) {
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
