#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controls/event.h"
#include "controls/scheduler.h"
#include "core/component.h"
#include "core/subsystem_links.h"
#include "notify/command_channel.h"
#include "notify/metrics.h"
#include "notify/notify_event.h"
#include "notify/rate_limit.h"
#include "notify/webhook_channel.h"
#include "platform/clock.h"
#include "platform/notify_channels.h"
#include "platform/tray.h"

namespace tamix {

// What the notifier is built on. The references outlive it; the channel pointers may be null where
// the system has none.
struct NotifyLinks {
    controls::Scheduler& scheduler;
    platform::Clock& clock;
    SettingsAccess& settings;
    StatusLogSink& log;
    platform::Tray& tray;
    platform::WebPoster* webPoster = nullptr;
    platform::CommandRunner* commandRunner = nullptr;
    platform::ServiceManager* serviceManager = nullptr;
    platform::Journal* journal = nullptr;
    std::function<std::string()> installation;  // the server name shown in the window
    std::function<double()> wallClockS;         // seconds since the epoch; the system's when empty
    // Makes the settings store readable by its user only (it holds the webhook's secret); false and
    // why when it could not.
    std::function<bool(std::string& reason)> keepSettingsPrivate = nullptr;
};

// A server as the owner sees it after each of its state changes.
struct ServerView {
    std::string state;  // the status word
    uint32_t pid = 0;
    bool up = false;          // running and answering
    bool restarting = false;  // started again after a crash or a freeze kill
    bool waitingToRetry = false;
    bool crashed = false;  // it ended by itself, or was killed frozen; not started again yet
};

// Tells the operator wherever they are: every status-log entry and state change to the event
// stream (Streamed) and the journal, the chosen events to the desktop, a command and a webhook
// (each rate limited per server and kind), the metrics, and the service manager's readiness and
// watchdog. Its settings are rows of their own; `notify ...` changes them and stores them at once.
class Notifier {
  public:
    explicit Notifier(NotifyLinks links);
    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // Its values (NotifyEvents, NotifyDesktop, NotifyCommand, NotifyCommandTimeout, NotifyWebhook,
    // NotifyWebhookForm, MetricsFile): read by the owner once the installation's key is known, and
    // written by the commands as they change, so they are rows without a save.
    std::vector<SettingRow> SettingRows();

    // A status-log entry as the log file gets it ("YYYY-MM-DD HH:MM:SS: text").
    void LogEntry(int kind, const std::string& line);
    void ServerChanged(int server, const ServerView& view);
    // A frozen server is being killed (its end then is no crash).
    void FreezeKilling(int server);
    // The launcher serves: READY=1 to the service manager and its watchdog's pings from now on.
    void LauncherReady();
    void LauncherEnding();

    // Every line of the event stream as it happens.
    controls::Event<const LauncherEvent&> Streamed;

    std::string MetricsText();
    // The last log entry went to the journal natively, and standard output is the journal's stream:
    // console mode need not print it too.
    bool LastEntryInJournal() const { return lastInJournal_; }

    // `notify [show]`, `notify events ...`, `notify desktop on|off`, `notify command ...`,
    // `notify timeout SECONDS`, `notify webhook ...`, `notify test`; `metrics [file PATH|off]`.
    // Lines to print go to out; false (with the reason in out) when refused.
    bool NotifyCommand(std::string_view rest, std::vector<std::string>& out);
    bool MetricsCommand(std::string_view rest, std::vector<std::string>& out);

    // Raised after a `notify ...` command was taken, so a view of the settings can show them anew.
    controls::Event<> SettingsChanged;
    // The settings as `notify show` says them; the webhook's address only masked.
    const std::vector<NotifyKind>& Events() const { return events_; }
    bool DesktopOn() const { return desktop_; }
    std::string WebhookShown() const;

    // For tests.
    const WebhookChannel& Webhook() const { return webhook_; }
    const CommandChannel& Command() const { return command_; }

  private:
    struct ServerRecord {
        ServerView view;
        bool seen = false;
        bool troubled = false;  // a crash, freeze kill or wait since it last ran
        uint32_t lastPid = 0;   // the last process held: the one a crash is about
        bool freezeKilling = false;
        ServerFigures figures;
    };

    void TellLogEntry(int kind, const std::string& line);
    void Deliver(NotifyKind kind, const LauncherEvent& event, const std::string& message);
    void SendToChannels(const LauncherEvent& event, const std::string& message);
    void ArmSummaries();
    void Stream(const LauncherEvent& event);
    void Log(const std::string& text, int kind);
    void WriteMetricsFile();
    void ApplyWebhook();
    void ApplyCommand();
    void Store(std::string_view name, const std::string& value);
    std::string Time();
    double WallNow();
    std::string Installation();
    std::vector<std::string> ShowLines();
    bool TakeNotifyCommand(std::string_view rest, std::vector<std::string>& out);
    void PingWatchdog();
    void KeepPrivate();
    void Crashed(int server);

    NotifyLinks links_;
    WebhookChannel webhook_;
    CommandChannel command_;
    RateLimit rateLimit_;
    std::array<ServerRecord, kComponentCount> servers_;
    double startedS_ = 0;

    // The settings.
    std::vector<NotifyKind> events_;
    bool desktop_ = false;
    std::string commandText_;
    int commandTimeoutS_ = CommandChannel::kDefaultTimeoutS;
    std::string webhookUrl_;
    std::string webhookForm_ = "generic";
    std::string metricsFile_;
    bool metricsFailing_ = false;

    controls::Scheduler::CallId summaryCall_ = 0;
    controls::Scheduler::CallId watchdogCall_ = 0;
    int64_t watchdogMs_ = 0;
    bool inLogEntry_ = false;
    std::deque<std::pair<int, std::string>> pendingEntries_;
    bool lastInJournal_ = false;
    bool ready_ = false;
};

}  // namespace tamix
