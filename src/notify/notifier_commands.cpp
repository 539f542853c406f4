// The notifier's commands: `notify ...` and `metrics ...`.
#include <cstdlib>

#include "base/product.h"
#include "notify/notifier.h"
#include "notify/notify_words.h"

namespace tamix {

using notify_words::EventsText;
using notify_words::ParseEvents;
using notify_words::Split;

std::vector<std::string> Notifier::ShowLines() {
    std::vector<std::string> lines;
    lines.push_back("events: " + EventsText(events_));
    std::string desktop = desktop_ ? "on" : "off";
    if (desktop_ && !links_.tray.Available()) {
        desktop += " (no notification area here)";
    }
    lines.push_back("desktop: " + desktop);
    lines.push_back("command: " + (commandText_.empty() ? std::string("off") : commandText_) +
                    " (time limit " + std::to_string(commandTimeoutS_) + " s)" +
                    (command_.Available() ? "" : " (not available on this system)"));
    lines.push_back("webhook: " + WebhookShown());
    lines.push_back("rate limit: one per server and event every " +
                    std::to_string(RateLimit::kDefaultWindowMs / 60000) + " minutes, then a summary");
    return lines;
}

std::string Notifier::WebhookShown() const {
    return (webhookUrl_.empty() ? std::string("off") : MaskedUrl(webhookUrl_) + " (" + webhookForm_ + ")") +
           (webhook_.Available() ? "" : " (not available on this system)");
}

bool Notifier::NotifyCommand(std::string_view rest, std::vector<std::string>& out) {
    const bool taken = TakeNotifyCommand(rest, out);
    if (taken) {
        SettingsChanged();
    }
    return taken;
}

bool Notifier::TakeNotifyCommand(std::string_view rest, std::vector<std::string>& out) {
    const auto [word, args] = Split(rest);
    if (word.empty() || word == "show") {
        out = ShowLines();
        return true;
    }
    if (word == "events") {
        std::vector<NotifyKind> events;
        std::string bad;
        if (args.empty() || !ParseEvents(args, events, bad)) {
            out.push_back((bad.empty() ? std::string() : "unknown event '" + bad + "'; ") +
                          "usage: notify events all|none|EVENT[,EVENT...] (crash, freeze-kill, crash-loop, "
                          "running, upgrade-done, upgrade-failed, randomize-done)");
            return false;
        }
        events_ = events;
        Store("NotifyEvents", EventsText(events_));
        out.push_back("events: " + EventsText(events_));
        return true;
    }
    if (word == "desktop") {
        if (args != "on" && args != "off") {
            out.push_back("usage: notify desktop on|off");
            return false;
        }
        desktop_ = args == "on";
        Store("NotifyDesktop", desktop_ ? "1" : "0");
        out.push_back(ShowLines()[1]);
        return true;
    }
    if (word == "command") {
        std::vector<std::string> words;
        if (args.empty() || !SplitCommandWords(args, words) || words.empty()) {
            out.push_back(
                "usage: notify command off | notify command PROGRAM [ARGUMENT...] (run without a shell)");
            return false;
        }
        commandText_ = args == "off" ? "" : std::string(args);
        ApplyCommand();
        Store("NotifyCommand", commandText_);
        out.push_back(ShowLines()[2]);
        return true;
    }
    if (word == "timeout") {
        const int seconds = std::atoi(std::string(args).c_str());
        if (seconds <= 0 || seconds > 3600 ||
            args.find_first_not_of("0123456789") != std::string_view::npos) {
            out.push_back("usage: notify timeout SECONDS (1 to 3600: the command's time limit)");
            return false;
        }
        commandTimeoutS_ = seconds;
        ApplyCommand();
        Store("NotifyCommandTimeout", std::to_string(seconds));
        out.push_back(ShowLines()[2]);
        return true;
    }
    if (word == "webhook") {
        const auto [url, formWord] = Split(args);
        const std::string form = Split(formWord).first;
        if (url == "off") {
            webhookUrl_.clear();
        } else if ((url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0) &&
                   url.find_first_of("\"\\") == std::string::npos &&
                   (form.empty() || form == "generic" || form == "chat")) {
            webhookUrl_ = url;
            webhookForm_ = form.empty() ? "generic" : form;
        } else {
            out.push_back("usage: notify webhook off | notify webhook https://HOST/PATH [generic|chat]");
            return false;
        }
        ApplyWebhook();
        Store("NotifyWebhook", webhookUrl_);
        Store("NotifyWebhookForm", webhookForm_);
        KeepPrivate();
        out.push_back(ShowLines()[3]);
        return true;
    }
    if (word == "test") {
        LauncherEvent event{Time(), "", NotifyKindWord(NotifyKind::Test),
                            "",     0,  "Test notification from " + std::string(base::kProductName)};
        SendToChannels(event, event.text);
        std::string sent;
        if (desktop_) {
            sent += " desktop";
        }
        if (command_.Enabled()) {
            sent += " command";
        }
        if (webhook_.Enabled()) {
            sent += " webhook";
        }
        out.push_back(sent.empty() ? "no channel is set: see notify show" : "test sent to:" + sent);
        return true;
    }
    out.push_back(
        "usage: notify [show] | events ... | desktop on|off | command ... | timeout SECONDS | webhook ... | "
        "test");
    return false;
}

bool Notifier::MetricsCommand(std::string_view rest, std::vector<std::string>& out) {
    const auto [word, args] = Split(rest);
    if (word.empty()) {
        out.push_back(MetricsText());
        return true;
    }
    if (word == "file") {
        const std::string path(args);
        if (path == "off") {
            metricsFile_.clear();
        } else if (!path.empty() && path.front() == '/') {
            metricsFile_ = path;
        } else {
            out.push_back("usage: metrics file /ABSOLUTE/PATH.prom | metrics file off");
            return false;
        }
        Store("MetricsFile", metricsFile_);
        WriteMetricsFile();
        out.push_back("metrics file: " + (metricsFile_.empty() ? std::string("off") : metricsFile_));
        return true;
    }
    out.push_back("usage: metrics [file PATH|off]");
    return false;
}

}  // namespace tamix
