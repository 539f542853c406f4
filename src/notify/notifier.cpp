#include "notify/notifier.h"

#include <chrono>
#include <cmath>

#include "base/files.h"
#include "base/product.h"
#include "base/version.h"
#include "core/server_descriptor.h"
#include "core/status_log.h"

namespace tamix {

namespace {

constexpr int kInfo = 0;
constexpr int kWarning = 1;
constexpr int kError = 2;

std::string EventsText(const std::vector<NotifyKind>& events) {
    std::string text;
    for (const NotifyKind kind : events) {
        text += (text.empty() ? "" : ",") + std::string(NotifyKindWord(kind));
    }
    return text.empty() ? "none" : text;
}

// "all", "none" or words separated by commas or blanks; false on a word it does not know.
bool ParseEvents(std::string_view text, std::vector<NotifyKind>& events, std::string& bad) {
    events.clear();
    std::string word;
    std::vector<std::string> words;
    for (const char c : std::string(text) + ",") {
        if (c == ',' || c == ' ' || c == '\t') {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
        } else {
            word += c;
        }
    }
    for (const std::string& w : words) {
        if (w == "all") {
            events.assign(std::begin(kNotifyKinds), std::end(kNotifyKinds));
        } else if (w == "none") {
            events.clear();
        } else if (const auto kind = NotifyKindOfWord(w); kind && *kind != NotifyKind::Test) {
            if (std::find(events.begin(), events.end(), *kind) == events.end()) {
                events.push_back(*kind);
            }
        } else {
            bad = w;
            return false;
        }
    }
    return true;
}

const char* JournalPriority(int kind) {
    switch (kind) {
        case kWarning:
            return "4";
        case kError:
            return "3";
        default:
            return "6";
    }
}

std::pair<std::string, std::string_view> Split(std::string_view text) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        return {"", ""};
    }
    text.remove_prefix(start);
    const size_t end = std::min(text.find_first_of(" \t"), text.size());
    std::string_view rest = text.substr(end);
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    return {std::string(text.substr(0, end)), rest};
}

}  // namespace

Notifier::Notifier(NotifyLinks links)
    : links_(std::move(links)),
      webhook_(links_.scheduler, links_.webPoster,
               [this](const std::string& text, int kind) { Log(text, kind); }),
      command_(links_.scheduler, links_.commandRunner,
               [this](const std::string& text, int kind) { Log(text, kind); }),
      events_(std::begin(kNotifyKinds), std::end(kNotifyKinds)) {
    startedS_ = WallNow();
    for (int i = 0; i < kComponentCount; ++i) {
        servers_[i].figures.server = kServers[i].word;
        servers_[i].figures.state = "Stopped";
        servers_[i].view.state = "Stopped";
    }
}

Notifier::~Notifier() {
    if (summaryCall_ != 0) {
        links_.scheduler.CancelCall(summaryCall_);
    }
    if (watchdogCall_ != 0) {
        links_.scheduler.CancelCall(watchdogCall_);
    }
}

std::vector<SettingRow> Notifier::SettingRows() {
    std::vector<SettingRow> rows;
    rows.push_back({"NotifyEvents", EventsText(events_), "",
                    [this](const std::string& value) {
                        std::string bad;
                        std::vector<NotifyKind> events;
                        if (ParseEvents(value, events, bad)) {
                            events_ = events;
                        }
                    },
                    nullptr});
    rows.push_back(
        {"NotifyDesktop", "0", "", [this](const std::string& value) { desktop_ = value == "1"; }, nullptr});
    rows.push_back({"NotifyCommand", "", "",
                    [this](const std::string& value) {
                        commandText_ = value;
                        ApplyCommand();
                    },
                    nullptr});
    rows.push_back({"NotifyCommandTimeout", std::to_string(CommandChannel::kDefaultTimeoutS), "",
                    [this](const std::string& value) {
                        const int seconds = std::atoi(value.c_str());
                        commandTimeoutS_ = seconds > 0 ? seconds : CommandChannel::kDefaultTimeoutS;
                        ApplyCommand();
                    },
                    nullptr});
    rows.push_back({"NotifyWebhook", "", "",
                    [this](const std::string& value) {
                        webhookUrl_ = value;
                        ApplyWebhook();
                        KeepPrivate();
                    },
                    nullptr});
    rows.push_back({"NotifyWebhookForm", "generic", "",
                    [this](const std::string& value) {
                        webhookForm_ = value == "chat" ? "chat" : "generic";
                        ApplyWebhook();
                    },
                    nullptr});
    rows.push_back(
        {"MetricsFile", "", "", [this](const std::string& value) { metricsFile_ = value; }, nullptr});
    return rows;
}

void Notifier::KeepPrivate() {
    std::string reason;
    if (!webhookUrl_.empty() && links_.keepSettingsPrivate && !links_.keepSettingsPrivate(reason)) {
        Log("The settings file holds the webhook's address but could not be made readable by its owner "
            "only: " +
                reason,
            kWarning);
    }
}

void Notifier::ApplyWebhook() {
    webhook_.Configure(webhookUrl_,
                       webhookForm_ == "chat" ? WebhookChannel::Form::Chat : WebhookChannel::Form::Generic);
}

void Notifier::ApplyCommand() {
    std::vector<std::string> words;
    if (!SplitCommandWords(commandText_, words)) {
        words.clear();
    }
    command_.Configure(std::move(words), commandTimeoutS_);
}

void Notifier::Store(std::string_view name, const std::string& value) {
    if (!links_.settings.WriteSetting(name, value)) {
        Log(std::string("Could not store the setting ") + std::string(name), kError);
    }
}

double Notifier::WallNow() {
    if (links_.wallClockS) {
        return links_.wallClockS();
    }
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string Notifier::Time() {
    return IsoDateTimeText(links_.clock.Now());
}

std::string Notifier::Installation() {
    return links_.installation ? links_.installation() : "";
}

void Notifier::Log(const std::string& text, int kind) {
    links_.log.AddLogEntry(text, kind);
}

void Notifier::Stream(const LauncherEvent& event) {
    Streamed(event);
}

void Notifier::LogEntry(int kind, const std::string& line) {
    if (inLogEntry_) {
        return;  // a line logged while one is told: told by its own call, not inside this one
    }
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{inLogEntry_ = true};
    // "YYYY-MM-DD HH:MM:SS: text"
    const std::string text = line.size() > 21 && line.compare(19, 2, ": ") == 0 ? line.substr(21) : line;
    const LogEntryMeaning meaning = MeaningOfLogEntry(text);
    lastInJournal_ = false;
    LauncherEvent event{Time(), meaning.server, "log", "", 0, text};
    if (!meaning.server.empty()) {
        for (int i = 0; i < kComponentCount; ++i) {
            if (meaning.server == kServers[i].word) {
                event.state = servers_[i].view.state;
                event.pid = servers_[i].view.pid;
            }
        }
    }
    Stream(event);
    if (links_.journal != nullptr && links_.journal->Available()) {
        platform::EnvironmentList fields{{"MESSAGE", text},
                                         {"PRIORITY", JournalPriority(kind)},
                                         {"SYSLOG_IDENTIFIER", "tamix-launcher"},
                                         {"EVENT", meaning.event}};
        if (!meaning.server.empty()) {
            fields.emplace_back("SERVER", meaning.server);
        }
        lastInJournal_ = links_.journal->Write(fields) && links_.journal->TakesStdout();
    }
    std::optional<NotifyKind> kind2 = NotifyKindOfWord(meaning.event);
    if (kind2 && (*kind2 == NotifyKind::UpgradeDone || *kind2 == NotifyKind::UpgradeFailed ||
                  *kind2 == NotifyKind::RandomizeDone)) {
        event.event = meaning.event;
        Deliver(*kind2, event, text);
    }
}

void Notifier::ServerChanged(int server, const ServerView& view) {
    ServerRecord& record = servers_[server];
    const ServerView before = record.view;
    record.view = view;
    if (before.pid != 0) {
        record.lastPid = before.pid;  // the process a crash that ended it is about
    }
    ServerFigures& figures = record.figures;
    const double now = WallNow();
    if (view.pid != before.pid) {
        figures.startTime = view.pid != 0 ? std::floor(now) : 0;
    }
    if (view.restarting && !before.restarting) {
        ++figures.restarts;
    }
    if (view.waitingToRetry && !before.waitingToRetry) {
        ++figures.crashLoopWaits;
    }
    figures.state = view.state;
    figures.up = view.up;
    figures.pid = view.pid;
    const bool changed = !record.seen || view.state != before.state || view.pid != before.pid;
    record.seen = true;
    if (!changed) {
        return;
    }
    const std::string prefix = kServers[server].prefix;
    LauncherEvent event{Time(),   kServers[server].word,     "state", view.state,
                        view.pid, prefix + ": " + view.state};
    Stream(event);
    if (view.crashed && !before.crashed) {
        if (record.freezeKilling) {
            record.freezeKilling = false;  // the frozen one was killed: no crash
        } else {
            Crashed(server);
        }
    }
    if (view.waitingToRetry && !before.waitingToRetry) {
        record.troubled = true;
        LauncherEvent loop = event;
        loop.event = NotifyKindWord(NotifyKind::CrashLoop);
        Deliver(NotifyKind::CrashLoop, loop,
                std::string(kServers[server].serverName) +
                    " keeps ending soon after its start: waiting to retry");
    }
    if (view.up && !before.up && record.troubled) {
        record.troubled = false;
        LauncherEvent back = event;
        back.event = NotifyKindWord(NotifyKind::BackToRunning);
        Deliver(NotifyKind::BackToRunning, back,
                std::string(kServers[server].serverName) + " is running again");
    }
    WriteMetricsFile();
}

void Notifier::Crashed(int server) {
    ServerRecord& record = servers_[server];
    record.troubled = true;
    record.figures.lastCrashTime = std::floor(WallNow());
    LauncherEvent event{Time(),
                        kServers[server].word,
                        NotifyKindWord(NotifyKind::Crash),
                        record.view.state,
                        record.lastPid,
                        std::string(kServers[server].serverName) + " crashed"};
    Stream(event);
    Deliver(NotifyKind::Crash, event, event.text);
}

void Notifier::FreezeKilling(int server) {
    ServerRecord& record = servers_[server];
    record.troubled = true;
    record.freezeKilling = true;
    ++record.figures.freezeKills;
    LauncherEvent event{Time(),
                        kServers[server].word,
                        NotifyKindWord(NotifyKind::FreezeKill),
                        record.view.state,
                        record.lastPid,
                        std::string(kServers[server].serverName) + " froze and is being killed"};
    Stream(event);
    Deliver(NotifyKind::FreezeKill, event, event.text);
    WriteMetricsFile();
}

void Notifier::Deliver(NotifyKind kind, const LauncherEvent& event, const std::string& message) {
    if (std::find(events_.begin(), events_.end(), kind) == events_.end()) {
        return;
    }
    if (!desktop_ && !command_.Enabled() && !webhook_.Enabled()) {
        return;
    }
    const std::string key = event.server + " " + NotifyKindWord(kind);
    if (!rateLimit_.Offer(key, links_.scheduler.NowMs())) {
        ArmSummaries();
        return;
    }
    SendToChannels(event, message);
}

void Notifier::SendToChannels(const LauncherEvent& event, const std::string& message) {
    const std::string installation = Installation();
    const std::string shown = (installation.empty() ? "" : "[" + installation + "] ") + message;
    if (desktop_) {
        links_.tray.ShowMessage(
            std::string(base::kProductName) + (installation.empty() ? "" : ": " + installation), message);
    }
    command_.Send(event, shown, installation);
    webhook_.Send(event, shown, installation);
}

void Notifier::ArmSummaries() {
    if (summaryCall_ != 0) {
        return;
    }
    const auto due = rateLimit_.NextDueMs();
    if (!due) {
        return;
    }
    summaryCall_ = links_.scheduler.CallAfter(std::max<int64_t>(0, *due - links_.scheduler.NowMs()), [this] {
        summaryCall_ = 0;
        for (const RateLimit::Summary& summary : rateLimit_.Due(links_.scheduler.NowMs())) {
            const auto [server, kindWord] = Split(summary.key);
            LauncherEvent event{Time(), server, std::string(kindWord), "", 0, ""};
            if (kindWord.empty()) {  // the launcher's own: the key is " kind"
                event.server = "";
                event.event = server;
            }
            for (int i = 0; i < kComponentCount; ++i) {
                if (event.server == kServers[i].word) {
                    event.state = servers_[i].view.state;
                    event.pid = servers_[i].view.pid;
                }
            }
            const std::string about = event.server.empty() ? "launcher" : event.server;
            event.text = about + " " + event.event + ": " + std::to_string(summary.count) + " more event" +
                         (summary.count == 1 ? "" : "s") + " in the last " +
                         std::to_string(RateLimit::kDefaultWindowMs / 60000) + " minutes";
            SendToChannels(event, event.text);
        }
        ArmSummaries();
    });
}

std::string Notifier::MetricsText() {
    std::vector<ServerFigures> figures;
    for (const ServerRecord& record : servers_) {
        figures.push_back(record.figures);
    }
    const std::string version = std::to_string(base::kVersionMajor) + "." +
                                std::to_string(base::kVersionMinor) + "." +
                                std::to_string(base::kVersionPatch);
    return OpenMetricsText(figures, std::max(0.0, WallNow() - startedS_), version, Installation());
}

void Notifier::WriteMetricsFile() {
    if (metricsFile_.empty()) {
        return;
    }
    const base::FileResult result = base::ReplaceFile(metricsFile_, MetricsText(), {.NewFileMode = 0644});
    if (!result) {
        if (!metricsFailing_) {
            Log("Could not write the metrics file " + metricsFile_ + ": " + result.Reason(), kWarning);
        }
        metricsFailing_ = true;
    } else {
        metricsFailing_ = false;
    }
}

void Notifier::LauncherReady() {
    ready_ = true;
    WriteMetricsFile();
    platform::ServiceManager* manager = links_.serviceManager;
    if (manager == nullptr || !manager->Present()) {
        return;
    }
    manager->Notify("READY=1\nSTATUS=Watching " + Installation());
    watchdogMs_ = manager->WatchdogMs();
    if (watchdogMs_ > 0) {
        PingWatchdog();
    }
}

// From the loop itself, so a loop that hangs stops the pings and the service manager restarts us.
void Notifier::PingWatchdog() {
    links_.serviceManager->Notify("WATCHDOG=1");
    watchdogCall_ = links_.scheduler.CallAfter(std::max<int64_t>(1, watchdogMs_ / 2), [this] {
        watchdogCall_ = 0;
        PingWatchdog();
    });
}

void Notifier::LauncherEnding() {
    if (watchdogCall_ != 0) {
        links_.scheduler.CancelCall(watchdogCall_);
        watchdogCall_ = 0;
    }
    if (ready_ && links_.serviceManager != nullptr && links_.serviceManager->Present()) {
        links_.serviceManager->Notify("STOPPING=1");
    }
}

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
    lines.push_back(
        "webhook: " +
        (webhookUrl_.empty() ? std::string("off") : MaskedUrl(webhookUrl_) + " (" + webhookForm_ + ")") +
        (webhook_.Available() ? "" : " (not available on this system)"));
    lines.push_back("rate limit: one per server and event every " +
                    std::to_string(RateLimit::kDefaultWindowMs / 60000) + " minutes, then a summary");
    return lines;
}

bool Notifier::NotifyCommand(std::string_view rest, std::vector<std::string>& out) {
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
