// The commands of the event stream, the notifications and the metrics.
#include <string>
#include <vector>

#include "commands/command_room.h"
#include "commands/command_words.h"
#include "launcher/principal.h"
#include "notify/notifier.h"

namespace tamix {

using command_words::SplitWord;

void CommandRoom::AddNotifyCommands() {
    AddCommand(
        "events", "events [--json]       (ctl) print every log entry and state change as it happens",
        [this](std::string_view rest) {
            const std::string option = SplitWord(rest).first;
            if (!option.empty() && option != "--json") {
                PrintError("usage: events [--json]");
            } else if (capture_ == nullptr) {
                PrintError("events streams over the control channel: tamix-launcher ctl events [--json]");
            } else {
                capture_->stream = option.empty() ? "events" : "events-json";
            }
        });
    const auto run = [this](bool (Notifier::*command)(std::string_view, std::vector<std::string>&)) {
        return [this, command](std::string_view rest) {
            std::vector<std::string> lines;
            const bool done = (principal_->notifier().*command)(rest, lines);
            for (std::string& line : lines) {
                if (!line.empty() && line.back() == '\n') {
                    line.pop_back();
                }
                if (done) {
                    Print(line);
                } else {
                    PrintError(line);
                }
            }
        };
    };
    AddCommand("notify",
               "notify [show|test]    notifications: notify events|desktop|command|timeout|webhook ... "
               "(see the manual)",
               run(&Notifier::NotifyCommand));
    AddCommand("metrics",
               "metrics [file PATH|off]  print the OpenMetrics text, or write it to a file at each change",
               run(&Notifier::MetricsCommand));
}

}  // namespace tamix
