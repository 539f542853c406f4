#include "notify/notifier.h"

#include <chrono>
#include <cmath>

#include "base/files.h"
#include "base/product.h"
#include "base/version.h"
#include "core/server_descriptor.h"
#include "core/status_log.h"
#include "notify/notify_words.h"

namespace tamix {

using notify_words::EventsText;
using notify_words::ParseEvents;
using notify_words::Split;

namespace {

// The status log's kinds (Info is 0).
constexpr int kWarning = 1;
constexpr int kError = 2;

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
    // A line logged while one is told (a channel's warning) is told after it, in its order.
    pendingEntries_.emplace_back(kind, line);
    if (inLogEntry_) {
        return;
    }
    inLogEntry_ = true;
    while (!pendingEntries_.empty()) {
        const auto [entryKind, entryLine] = std::move(pendingEntries_.front());
        pendingEntries_.pop_front();
        TellLogEntry(entryKind, entryLine);
    }
    inLogEntry_ = false;
}

void Notifier::TellLogEntry(int kind, const std::string& line) {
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
    if (view.up) {
        record.freezeKilling = false;  // whatever the kill was about is over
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

}  // namespace tamix
