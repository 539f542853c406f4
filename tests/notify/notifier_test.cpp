// The notifier over fakes and virtual time: the rate limit, the webhook's retries and queue, the
// command's time limit, the service manager's pings, the masks and the stream's lines.
#include <gtest/gtest.h>

#include <map>

#include "controls/scheduler.h"
#include "notify/metrics.h"
#include "notify/notifier.h"
#include "notify/rate_limit.h"
#include "support/fake_clock.h"
#include "support/fake_tray.h"
#include "support/memory_settings.h"
#include "support/recording_log.h"

namespace tamix {
namespace {

// Posts are recorded; the test answers them.
class FakeWebPoster : public platform::WebPoster {
  public:
    struct Post {
        uint64_t id;
        platform::WebRequest request;
        Done done;
    };
    uint64_t Post(const platform::WebRequest& request, Done done, std::string&) override {
        posts.push_back({next, request, std::move(done)});
        pending[next] = posts.size() - 1;
        return next++;
    }
    void Cancel(uint64_t id) override { pending.erase(id); }
    base::Waitable Waitable() override { return base::Waitable(12345); }
    void Service() override {}
    std::optional<int64_t> MsUntilService() override { return std::nullopt; }
    // Answers the oldest post still open.
    void Answer(int status) {
        ASSERT_FALSE(pending.empty());
        const size_t index = pending.begin()->second;
        pending.erase(pending.begin());
        posts[index].done({status, status == 0 ? "Operation timed out" : ""});
    }
    std::vector<struct Post> posts;
    std::map<uint64_t, size_t> pending;
    uint64_t next = 1;
};

class FakeRunner : public platform::CommandRunner {
  public:
    struct Started;
    platform::CommandStart Start(const std::string& program, const std::vector<std::string>& args,
                                 const platform::EnvironmentList& env) override {
        starts.push_back({program, args, env});
        return {static_cast<uint32_t>(100 + starts.size()), {}, ""};
    }
    void Kill(const platform::CommandStart& command) override { killed.push_back(command.pid); }
    std::optional<int> Finish(const platform::CommandStart&) override { return 0; }
    struct Started {
        std::string program;
        std::vector<std::string> args;
        platform::EnvironmentList env;
    };
    std::vector<Started> starts;
    std::vector<uint32_t> killed;
};

class FakeManager : public platform::ServiceManager {
  public:
    bool Present() override { return true; }
    int64_t WatchdogMs() override { return watchdogMs; }
    bool Notify(const std::string& state) override {
        sent.push_back(state);
        return true;
    }
    int64_t watchdogMs = 0;
    std::vector<std::string> sent;
};

class FakeJournal : public platform::Journal {
  public:
    bool Available() override { return true; }
    bool Write(const platform::EnvironmentList& fields) override {
        entries.push_back(std::map<std::string, std::string>(fields.begin(), fields.end()));
        return true;
    }
    std::vector<std::map<std::string, std::string>> entries;
};

constexpr const char* kUrl = "https://chat.example/api/webhooks/123456/S3cr3tT0ken";

class NotifierTest : public ::testing::Test {
  protected:
    controls::ManualScheduler scheduler_;
    testing::FakeClock clock_{[this] { return scheduler_.NowMs(); }};
    testing::MemorySettings settings_;
    testing::RecordingLog log_;
    testing::FakeTray tray_;
    FakeWebPoster poster_;
    FakeRunner runner_;
    FakeManager manager_;
    FakeJournal journal_;
    Notifier notifier_{
        NotifyLinks{scheduler_, clock_, settings_, log_, tray_, &poster_, &runner_, &manager_, &journal_,
                    [] { return std::string("Test Root"); },
                    [this] { return 1.7e9 + static_cast<double>(scheduler_.NowMs()) / 1000; }}};

    std::vector<std::string> Run(const std::string& line, bool expectDone = true) {
        std::vector<std::string> out;
        EXPECT_EQ(notifier_.NotifyCommand(line, out), expectDone) << line;
        return out;
    }
    // Running, ended by itself, started again.
    void Crash(int server, uint32_t pid = 4000) {
        notifier_.ServerChanged(server, {"Running", pid, true, false, false, false});
        notifier_.ServerChanged(server, {"Alarm", 0, false, false, false, true});
        notifier_.ServerChanged(server, {"Alarm", pid + 1, false, true, false, false});
    }
    std::string AllLog() const {
        std::string all;
        for (const std::string& text : log_.Texts) {
            all += text + "\n";
        }
        return all;
    }
};

TEST(RateLimitTest, OnePerWindowThenOneSummary) {
    RateLimit limit(1000);
    EXPECT_TRUE(limit.Offer("map crash", 0));
    EXPECT_FALSE(limit.Offer("map crash", 10));
    EXPECT_FALSE(limit.Offer("map crash", 999));
    EXPECT_TRUE(limit.Offer("char crash", 500));  // another key has its own window
    EXPECT_EQ(limit.NextDueMs(), 1000);
    EXPECT_TRUE(limit.Due(999).empty());
    const auto due = limit.Due(1000);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].key, "map crash");
    EXPECT_EQ(due[0].count, 2);
    // The summary opened a new window: the next one waits for it too.
    EXPECT_FALSE(limit.Offer("map crash", 1500));
    EXPECT_EQ(limit.Due(2000).size(), 1u);
    // A quiet window is forgotten; the next event goes at once.
    EXPECT_TRUE(limit.Due(3000).empty());
    EXPECT_TRUE(limit.Offer("map crash", 3001));
}

TEST_F(NotifierTest, CrashLoopOfFiftyCrashesSendsAHandful) {
    Run("webhook " + std::string(kUrl) + " chat");
    Run("events crash");
    for (int crash = 0; crash < 50; ++crash) {
        Crash(2);
        while (!poster_.pending.empty()) {
            poster_.Answer(204);
            scheduler_.Advance(0);
        }
        scheduler_.Advance(20000);  // one crash every 20 s: 1000 s in all
    }
    scheduler_.Advance(10 * 60 * 1000);
    while (!poster_.pending.empty()) {
        poster_.Answer(204);
        scheduler_.Advance(0);
    }
    // 1000 s of crashes: the first, then one summary per 5 minutes, and the last window's.
    ASSERT_GE(poster_.posts.size(), 3u);
    EXPECT_LE(poster_.posts.size(), 6u);
    EXPECT_EQ(poster_.posts[0].request.body, "{\"content\":\"[Test Root] Map Server crashed\"}");
    EXPECT_NE(poster_.posts[1].request.body.find("more events in the last 5 minutes"), std::string::npos)
        << poster_.posts[1].request.body;
}

TEST_F(NotifierTest, WebhookRetriesWithBackoffThenGivesUpWithTheTokenMasked) {
    Run("webhook " + std::string(kUrl));
    Crash(0);
    ASSERT_EQ(poster_.posts.size(), 1u);
    EXPECT_EQ(poster_.posts[0].request.url, kUrl);
    const std::string body = poster_.posts[0].request.body;
    EXPECT_NE(body.find("\"server\":\"login\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"event\":\"crash\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"installation\":\"Test Root\""), std::string::npos) << body;
    const int64_t backoff[] = {1000, 5000, 15000};
    for (int attempt = 1; attempt < WebhookChannel::kMaxAttempts; ++attempt) {
        poster_.Answer(attempt == 2 ? 0 : 500);
        scheduler_.Advance(backoff[attempt - 1] - 1);
        EXPECT_EQ(poster_.posts.size(), static_cast<size_t>(attempt)) << "too early, attempt " << attempt;
        scheduler_.Advance(1);
        EXPECT_EQ(poster_.posts.size(), static_cast<size_t>(attempt + 1)) << "attempt " << attempt;
    }
    poster_.Answer(503);
    scheduler_.Advance(60000);
    EXPECT_EQ(poster_.posts.size(), static_cast<size_t>(WebhookChannel::kMaxAttempts));
    const std::string all = AllLog();
    EXPECT_NE(
        all.find("https://chat.example/api/webhooks/***/*** did not take a notification after 4 attempt(s): "
                 "it answered 503"),
        std::string::npos)
        << all;
    EXPECT_EQ(all.find("S3cr3tT0ken"), std::string::npos) << all;
    std::vector<std::string> shown = Run("show");
    EXPECT_EQ(shown[3], "webhook: https://chat.example/api/webhooks/***/*** (generic)");
    EXPECT_EQ(settings_.Value("NotifyWebhook"), kUrl);
}

TEST_F(NotifierTest, AClientErrorIsNotRetriedAndTheQueueIsBounded) {
    Run("webhook " + std::string(kUrl));
    Run("events all");
    for (int i = 0; i < 40; ++i) {
        if (i % 2 == 0) {
            Crash(i % 3);
        } else {
            notifier_.FreezeKilling(i % 3);
        }
        scheduler_.Advance(400000);  // past the rate limit's window each time
    }
    EXPECT_LE(notifier_.Webhook().Queued(), WebhookChannel::kMaxQueue);
    poster_.Answer(404);
    scheduler_.Advance(0);
    EXPECT_EQ(poster_.posts.size(), 2u);  // the next one, not the same again
}

TEST_F(NotifierTest, CommandGetsTheEventsFieldsAndIsKilledAtItsTimeLimit) {
    Run("command /usr/local/bin/page-me --to \"the operator\"");
    Run("timeout 7");
    Run("events crash");
    notifier_.ServerChanged(1, {"Running", 777, true, false, false, false});
    notifier_.FreezeKilling(1);  // not chosen, and its end is no crash
    notifier_.ServerChanged(1, {"Alarm", 0, false, false, false, true});
    notifier_.ServerChanged(1, {"Alarm", 778, false, true, false, false});
    notifier_.ServerChanged(1, {"Running", 778, true, false, false, false});
    EXPECT_TRUE(runner_.starts.empty());
    Crash(1, 777);
    ASSERT_EQ(runner_.starts.size(), 1u);
    const auto& start = runner_.starts[0];
    EXPECT_EQ(start.program, "/usr/local/bin/page-me");
    EXPECT_EQ(start.args, (std::vector<std::string>{"--to", "the operator"}));
    const std::map<std::string, std::string> env(start.env.begin(), start.env.end());
    EXPECT_EQ(env.at("TAMIX_EVENT"), "crash");
    EXPECT_EQ(env.at("TAMIX_SERVER"), "char");
    EXPECT_EQ(env.at("TAMIX_PID"), "777");  // the process that crashed
    EXPECT_EQ(env.at("TAMIX_MESSAGE"), "[Test Root] Char Server crashed");
    scheduler_.Advance(6999);
    EXPECT_TRUE(runner_.killed.empty());
    scheduler_.Advance(1);
    EXPECT_EQ(runner_.killed, std::vector<uint32_t>{101});
    EXPECT_EQ(notifier_.Command().Running(), 0u);
    EXPECT_NE(AllLog().find("was killed after 7 s"), std::string::npos) << AllLog();
}

TEST_F(NotifierTest, BackToRunningAfterTroubleOnlyAndTestSendsToEachChannel) {
    Run("desktop on");
    Run("command /bin/true");
    Run("webhook http://127.0.0.1:9/hook");
    Run("events crash-loop,running");
    notifier_.ServerChanged(0, {"Running", 10, true, false, false, false});
    EXPECT_TRUE(tray_.Messages.empty());  // a plain start is no news
    notifier_.ServerChanged(0, {"Waiting to retry", 0, false, false, true, false});
    notifier_.ServerChanged(0, {"Alarm", 11, false, true, false, false});
    notifier_.ServerChanged(0, {"Running", 11, true, false, false, false});
    ASSERT_EQ(tray_.Messages.size(), 2u);
    EXPECT_EQ(tray_.Messages[0],
              "Tamix Launcher: Test Root: Login Server keeps ending soon after its start: waiting to retry");
    EXPECT_EQ(tray_.Messages[1], "Tamix Launcher: Test Root: Login Server is running again");
    const std::vector<std::string> out = Run("test");
    EXPECT_EQ(out, std::vector<std::string>{"test sent to: desktop command webhook"});
    EXPECT_EQ(tray_.Messages.size(), 3u);
    EXPECT_EQ(runner_.starts.size(), 3u);
    Run("frobnicate", false);
    Run("webhook ftp://example/x", false);
    Run("events crash,explode", false);
}

TEST_F(NotifierTest, ReadyThenWatchdogPingsAtHalfTheInterval) {
    manager_.watchdogMs = 4000;
    notifier_.LauncherReady();
    ASSERT_EQ(manager_.sent.size(), 2u);
    EXPECT_EQ(manager_.sent[0].rfind("READY=1\n", 0), 0u) << manager_.sent[0];
    EXPECT_EQ(manager_.sent[1], "WATCHDOG=1");
    scheduler_.Advance(1999);
    EXPECT_EQ(manager_.sent.size(), 2u);
    scheduler_.Advance(1);
    EXPECT_EQ(manager_.sent.size(), 3u);
    scheduler_.Advance(6000);
    EXPECT_EQ(manager_.sent.size(), 6u);
    notifier_.LauncherEnding();
    scheduler_.Advance(10000);
    EXPECT_EQ(manager_.sent.back(), "STOPPING=1");
}

TEST_F(NotifierTest, LogEntriesGoToTheJournalAndTheStreamWithServerAndEvent) {
    std::vector<std::string> lines;
    controls::Connection c =
        notifier_.Streamed.Connect([&](const LauncherEvent& e) { lines.push_back(EventJsonLine(e)); });
    notifier_.ServerChanged(2, {"Running", 42, true, false, false, false});
    notifier_.LogEntry(2, "2027-01-03 04:10:07: Map Server crashed, restarting...");
    notifier_.LogEntry(0, "2027-01-03 04:10:08: Launcher Ready!");
    ASSERT_EQ(journal_.entries.size(), 2u);
    EXPECT_EQ(journal_.entries[0]["MESSAGE"], "Map Server crashed, restarting...");
    EXPECT_EQ(journal_.entries[0]["SERVER"], "map");
    EXPECT_EQ(journal_.entries[0]["EVENT"], "crash");
    EXPECT_EQ(journal_.entries[0]["PRIORITY"], "3");
    EXPECT_EQ(journal_.entries[1].count("SERVER"), 0u);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].substr(lines[1].find("\"server\"")),
              "\"server\":\"map\",\"event\":\"log\",\"state\":\"Running\",\"pid\":42,"
              "\"text\":\"Map Server crashed, restarting...\"}\n");
}

TEST(MaskTest, SecretsOfTheUrlNeverShow) {
    struct Case {
        const char* url;
        const char* masked;
    } cases[] = {
        {"https://discord.com/api/webhooks/1234567/AbCdEf-token", "https://discord.com/api/webhooks/***/***"},
        {"https://hooks.slack.com/services/T000/B000/XXXX", "https://hooks.slack.com/services/***/***/***"},
        {"http://user:pw@127.0.0.1:8080/hook?token=abc", "http://***@127.0.0.1:8080/***?***"},
        {"https://example.org", "https://example.org"},
        {"https://example.org/hooks/", "https://example.org/hooks/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaskedUrl(c.url), c.masked) << c.url;
    }
    EXPECT_EQ(MaskSecrets("Failed for https://x.org/hooks/s3cret/t0ken and t0ken",
                          "https://x.org/hooks/s3cret/t0ken"),
              "Failed for https://x.org/hooks/***/*** and ***");
}

TEST(MetricsTest, EachFamilyOnceAndEofLast) {
    ServerFigures map{"map", "Running", true, 4242, 1.7e9, 3, 1, 1, 1.7e9 + 5};
    const std::string text = OpenMetricsText({map}, 12.7, "1.2.3", "Root \"A\"");
    EXPECT_NE(
        text.find("tamix_server_state{installation=\"Root \\\"A\\\"\",server=\"map\",state=\"Running\"} 1\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("tamix_server_restarts_total{installation=\"Root \\\"A\\\"\",server=\"map\"} 3\n"),
              std::string::npos);
    EXPECT_NE(text.find("tamix_launcher_uptime_seconds{installation=\"Root \\\"A\\\"\"} 12\n"),
              std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 6), "# EOF\n");
}

}  // namespace
}  // namespace tamix

namespace tamix {
namespace {

TEST(LogEntryMeaningTest, ServerAndEventOfTheLinesTheLauncherWrites) {
    struct Case {
        const char* text;
        const char* server;
        const char* event;
    } cases[] = {
        {"Map Server crashed, restarting...", "map", "crash"},
        {"Char server freeze!... waiting...", "char", "freeze"},
        {"Shuting down Login...", "login", "freeze-kill"},
        {"Login server is back!", "login", "back"},
        {"Char Server Started [Norm Priority]", "char", "start"},
        {"Listening Map Server", "map", "running"},
        {"Map Server did not end within 15 s, killed", "map", "log"},
        {"Upgrade complete!", "", "upgrade-done"},
        {"Update Error: File missing: /x/map-server", "", "upgrade-failed"},
        {"Randomize was succesfull, 3 change(s)", "", "randomize-done"},
        {"Launcher Ready!", "", "log"},
        {"Mapping is not a server's name", "", "log"},
    };
    for (const Case& c : cases) {
        const LogEntryMeaning meaning = MeaningOfLogEntry(c.text);
        EXPECT_EQ(meaning.server, c.server) << c.text;
        EXPECT_EQ(meaning.event, c.event) << c.text;
    }
}

TEST_F(NotifierTest, UpgradeAndRandomizeOutcomesAreNotifiedFromTheirLogLines) {
    Run("desktop on");
    notifier_.LogEntry(2, "2027-01-03 04:10:07: Update Error: Please select the right components.");
    notifier_.LogEntry(3, "2027-01-03 04:10:08: Randomize was succesfull, 2 change(s)");
    notifier_.LogEntry(3, "2027-01-03 04:10:09: Starting Randomizer - Updating battle_athena.conf");
    EXPECT_EQ(tray_.Messages,
              (std::vector<std::string>{
                  "Tamix Launcher: Test Root: Update Error: Please select the right components.",
                  "Tamix Launcher: Test Root: Randomize was succesfull, 2 change(s)"}));
}

}  // namespace
}  // namespace tamix
