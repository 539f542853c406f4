// The notifications, the event stream, the metrics and the service manager's messages of a real
// console launcher in a temporary server root with the stand-in servers: a local HTTP server on
// 127.0.0.1 takes the webhook, a test socket stands in for the service manager's.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include "platform/linux/linux_notify_channels.h"
#include "support/child_process.h"
#include "support/read_file.h"
#include "support/server_root_files.h"
#include "support/wait_until.h"

#if defined(TAMIX_LAUNCHER_BIN) && defined(TAMIX_STANDIN_BIN)

namespace tamix {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using Clock = std::chrono::steady_clock;

constexpr int kWaitMs = 15000;
constexpr const char* kToken = "Zq8TokenNeverShown";

// An HTTP server on 127.0.0.1 that records each POST's body and answers with the next status of its
// list (the last one for ever), or never answers at all.
class HookServer {
  public:
    explicit HookServer(std::vector<int> statuses, bool answer = true)
        : statuses_(std::move(statuses)), answer_(answer) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~HookServer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
        for (int held : held_) {
            ::close(held);
        }
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/hooks/" + kToken; }
    std::vector<std::string> Bodies() {
        std::lock_guard lock(mutex_);
        return bodies_;
    }
    std::vector<Clock::time_point> Times() {
        std::lock_guard lock(mutex_);
        return times_;
    }

  private:
    void Serve() {
        while (!stop_) {
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                return;
            }
            timeval limit{5, 0};
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
            std::string request;
            char buffer[4096];
            size_t need = std::string::npos;
            while (need == std::string::npos || request.size() < need) {
                const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
                if (n <= 0) {
                    break;
                }
                request.append(buffer, static_cast<size_t>(n));
                const size_t end = request.find("\r\n\r\n");
                if (need == std::string::npos && end != std::string::npos) {
                    std::smatch length;
                    const std::string head = request.substr(0, end);
                    need = end + 4 +
                           (std::regex_search(head, length,
                                              std::regex("Content-Length: *([0-9]+)", std::regex::icase))
                                ? std::stoul(length[1])
                                : 0);
                }
            }
            int status = 0;
            {
                std::lock_guard lock(mutex_);
                const size_t end = request.find("\r\n\r\n");
                bodies_.push_back(end == std::string::npos ? "" : request.substr(end + 4));
                times_.push_back(Clock::now());
                status = statuses_[std::min(bodies_.size() - 1, statuses_.size() - 1)];
            }
            if (!answer_) {
                held_.push_back(client);  // the connection stays open, unanswered
                continue;
            }
            const std::string reply = "HTTP/1.1 " + std::to_string(status) +
                                      " X\r\nContent-Length: 0\r\n"
                                      "Connection: close\r\n\r\n";
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::vector<int> statuses_;
    bool answer_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> bodies_;
    std::vector<Clock::time_point> times_;
    std::vector<int> held_;
    std::thread thread_;
};

// A datagram socket standing in for the service manager's notify socket (a path, or "@name" for
// an abstract one).
class NotifySocket {
  public:
    explicit NotifySocket(const std::string& address) : address_(address) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un target{};
        target.sun_family = AF_UNIX;
        std::memcpy(target.sun_path, address.data(), address.size());
        socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size());
        if (address[0] == '@') {
            target.sun_path[0] = '\0';
        } else {
            ++length;
        }
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&target), length) != 0) {
            throw std::runtime_error("cannot bind " + address);
        }
        timeval limit{0, 100000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    }
    ~NotifySocket() {
        ::close(fd_);
        if (address_[0] == '/') {
            ::unlink(address_.c_str());
        }
    }
    // The messages that came, waiting for more until `done` holds or timeoutMs.
    std::vector<std::string> Receive(const std::function<bool(const std::vector<std::string>&)>& done,
                                     int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done(messages_) && Clock::now() < deadline) {
            char buffer[65536];
            const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
            if (n > 0) {
                messages_.emplace_back(buffer, static_cast<size_t>(n));
            }
        }
        return messages_;
    }

  private:
    std::string address_;
    int fd_ = -1;
    std::vector<std::string> messages_;
};

class NotifyIntegrationTest : public ::testing::Test {
  protected:
    testing::ServerRootFiles files_{{.prefix = "tamix-notify",
                                     .launcher = TAMIX_LAUNCHER_BIN,
                                     .serverName = "Notify Test",
                                     .battleConf = false,
                                     .runtimeFolder = true}};
    const fs::path base_ = files_.Base(), root_ = files_.Root();
    void SetUp() override { files_.AddStandIns(TAMIX_STANDIN_BIN); }

    ChildProcess::Options Options(std::vector<std::string> args,
                                  std::vector<std::pair<std::string, std::string>> env = {}) const {
        ChildProcess::Options options;
        options.args = std::move(args);
        options.env = {{"TAMIX_REGISTRY", files_.Hive().string()},
                       {"XDG_CONFIG_HOME", (base_ / "config").string()},
                       {"XDG_RUNTIME_DIR", files_.Runtime().string()}};
        options.env.insert(options.env.end(), env.begin(), env.end());
        options.unsetEnv = {"DISPLAY",      "WAYLAND_DISPLAY", "NOTIFY_SOCKET", "WATCHDOG_USEC",
                            "WATCHDOG_PID", "JOURNAL_STREAM",  "INVOCATION_ID"};
        options.workingFolder = root_.string();
        return options;
    }
    std::unique_ptr<ChildProcess> StartLauncher(std::vector<std::pair<std::string, std::string>> env = {}) {
        auto launcher = std::make_unique<ChildProcess>(files_.Launcher().string(),
                                                       Options({"--console"}, std::move(env)));
        EXPECT_TRUE(launcher->WaitForOut("Launcher Ready!\n", kWaitMs)) << launcher->Err();
        const fs::path socket = files_.Runtime() / "tamix-launcher" / (files_.SettingsKey() + ".sock");
        EXPECT_TRUE(testing::WaitUntil([&] { return fs::exists(socket); }, 5000, socket.string()));
        return launcher;
    }
    std::unique_ptr<ChildProcess> StartCtl(std::vector<std::string> words) const {
        words.insert(words.begin(), {"ctl", "--root", root_.string()});
        ChildProcess::Options options = Options(std::move(words));
        options.workingFolder = base_.string();
        return std::make_unique<ChildProcess>(files_.Launcher().string(), options);
    }
    std::string Ctl(std::vector<std::string> words, int expectedStatus = 0) const {
        auto ctl = StartCtl(std::move(words));
        EXPECT_EQ(ctl->Wait(kWaitMs), std::optional<int>(expectedStatus)) << ctl->Err();
        return ctl->Out() + ctl->Err();
    }
    // The pid of the root's server `name`, once it is another than `before`; 0 after timeoutMs.
    pid_t WaitForServer(const std::string& name, pid_t before, int timeoutMs) const {
        pid_t found = 0;
        testing::WaitUntil(
            [&] {
                for (pid_t pid : testing::ProcessesRunningFrom(root_.string())) {
                    std::error_code error;
                    if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).filename() == name &&
                        pid != before) {
                        found = pid;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }
    // Kills the running map server and waits for the one that replaces it; the new pid.
    pid_t CrashMap(pid_t running) const {
        EXPECT_EQ(::kill(running, SIGKILL), 0);
        return WaitForServer("map-server", running, kWaitMs);
    }
};

TEST_F(NotifyIntegrationTest, WebhookGetsTheBodyIsTriedAgainAfter500AndItsTokenIsNeverLogged) {
    HookServer hook({500, 500, 204});
    files_.PresetSettings(
        {{"MapAutoStart", "1"}, {"WriteLog", "1"}, {"NotifyWebhook", hook.Url()}, {"NotifyEvents", "crash"}});
    auto launcher = StartLauncher();
    const pid_t map = WaitForServer("map-server", 0, kWaitMs);
    ASSERT_NE(map, 0);
    ASSERT_NE(CrashMap(map), 0);
    ASSERT_TRUE(testing::WaitUntil([&] { return hook.Bodies().size() >= 3; }, kWaitMs, "three posts"));
    const std::vector<std::string> bodies = hook.Bodies();
    EXPECT_EQ(bodies[0], bodies[2]);  // the same notification, tried again
    EXPECT_TRUE(std::regex_match(bodies[0],
                                 std::regex("\\{\"installation\":\"Notify Test\",\"time\":\"[0-9T:-]+\","
                                            "\"server\":\"map\",\"event\":\"crash\",\"state\":\"[A-Za-z ]+\","
                                            "\"pid\":" +
                                            std::to_string(map) +
                                            ",\"text\":\"Map Server crashed\",\"message\":\"\\[Notify "
                                            "Test\\] Map Server crashed\"\\}")))
        << bodies[0];
    const std::vector<Clock::time_point> times = hook.Times();
    EXPECT_GE(times[1] - times[0], std::chrono::milliseconds(900));   // the first pause: 1 s
    EXPECT_GE(times[2] - times[1], std::chrono::milliseconds(4500));  // the second: 5 s
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(hook.Bodies().size(), 3u);  // 204: done
    const std::string shown = Ctl({"notify", "show"});
    EXPECT_NE(shown.find("webhook: http://127.0.0.1:"), std::string::npos) << shown;
    EXPECT_NE(shown.find("/hooks/*** (generic)"), std::string::npos) << shown;
    // A webhook that fails for good is logged, masked.
    Ctl({"notify", "webhook", "http://127.0.0.1:1/hooks/" + std::string(kToken)});
    Ctl({"notify", "test"});
    ASSERT_TRUE(testing::WaitUntil([&] { return files_.LogFile().find("did not take") != std::string::npos; },
                                   30000, "the failure's line"));
    launcher->Signal(SIGTERM);
    ASSERT_TRUE(launcher->Wait(kWaitMs).has_value());
    EXPECT_NE(files_.LogFile().find("Webhook http://127.0.0.1:1/hooks/*** did not take a notification"),
              std::string::npos)
        << files_.LogFile();
    for (const std::string& where : {files_.LogFile(), launcher->Out(), launcher->Err()}) {
        EXPECT_EQ(where.find(kToken), std::string::npos) << where;
    }
    // The hive holds it, for the owner only.
    EXPECT_EQ(fs::status(files_.Hive()).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
}

// libcurl and the libraries it pulls in are loaded by the first post, not at start.
TEST_F(NotifyIntegrationTest, LibcurlIsMappedOnlyOnceTheWebhookHasPosted) {
    HookServer hook({204});
    files_.PresetSettings({{"MapAutoStart", "1"}, {"NotifyWebhook", hook.Url()}, {"NotifyEvents", "crash"}});
    auto launcher = StartLauncher();
    ASSERT_TRUE(launcher->WaitForOut("Listening Map Server", kWaitMs));
    const fs::path maps = "/proc/" + std::to_string(launcher->Pid()) + "/maps";
    EXPECT_EQ(testing::ReadAll(maps).find("libcurl"), std::string::npos);
    EXPECT_TRUE(hook.Bodies().empty());
    const std::string sent = Ctl({"notify", "test"});
    EXPECT_NE(sent.find("test sent to: webhook"), std::string::npos) << sent;
    ASSERT_TRUE(testing::WaitUntil([&] { return hook.Bodies().size() == 1; }, kWaitMs, "the test's post"));
    EXPECT_NE(hook.Bodies()[0].find("\"event\":\"test\""), std::string::npos) << hook.Bodies()[0];
    EXPECT_NE(testing::ReadAll(maps).find("/libcurl.so.4"), std::string::npos);
}

TEST_F(NotifyIntegrationTest, AWebhookThatNeverAnswersLeavesAKillRestartedWithinASecond) {
    HookServer hook({204}, false);
    files_.PresetSettings({{"MapAutoStart", "1"}, {"NotifyWebhook", hook.Url()}, {"NotifyEvents", "all"}});
    auto launcher = StartLauncher();
    pid_t map = WaitForServer("map-server", 0, kWaitMs);
    ASSERT_NE(map, 0);
    for (int kill = 0; kill < 2; ++kill) {
        const auto killed = Clock::now();
        ASSERT_EQ(::kill(map, SIGKILL), 0);
        const pid_t next = WaitForServer("map-server", map, 1000);
        EXPECT_NE(next, 0) << "kill " << kill << " not restarted within 1 s";
        EXPECT_LT(Clock::now() - killed, std::chrono::milliseconds(1000));
        map = next;
        ASSERT_TRUE(testing::WaitUntil([&] { return hook.Bodies().size() >= 1; }, kWaitMs, "the post"));
    }
    // The loop serves ctl meanwhile.
    EXPECT_NE(Ctl({"status"}).find("Map: "), std::string::npos);
}

TEST_F(NotifyIntegrationTest, CommandRunsWithTheEventsEnvironment) {
    const fs::path script = base_ / "page-me";
    const fs::path out = base_ / "paged";
    files_.Write(
        "../page-me",
        "#!/bin/sh\nenv | grep '^TAMIX_' | sort > \"$1.tmp\" && mv \"$1.tmp\" \"$1.$TAMIX_EVENT\"\n");
    fs::permissions(script, fs::perms::owner_all);
    files_.PresetSettings({{"MapAutoStart", "1"},
                           {"NotifyCommand", script.string() + " " + out.string()},
                           {"NotifyEvents", "crash,running"}});
    auto launcher = StartLauncher();
    const pid_t map = WaitForServer("map-server", 0, kWaitMs);
    ASSERT_NE(map, 0);
    const pid_t again = CrashMap(map);
    ASSERT_NE(again, 0);
    const fs::path crash = out.string() + ".crash";
    ASSERT_TRUE(testing::WaitUntil([&] { return fs::exists(crash); }, kWaitMs, crash.string()));
    const std::string env = testing::ReadAll(crash.string());
    for (const std::string& line : std::vector<std::string>{
             "TAMIX_EVENT=crash", "TAMIX_SERVER=map", "TAMIX_PID=" + std::to_string(map),
             "TAMIX_INSTALLATION=Notify Test", "TAMIX_MESSAGE=[Notify Test] Map Server crashed",
             "TAMIX_TEXT=Map Server crashed"}) {
        EXPECT_NE(env.find(line + "\n"), std::string::npos) << line << " in\n" << env;
    }
    EXPECT_TRUE(std::regex_search(env, std::regex("TAMIX_TIME=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}\n")))
        << env;
    // Back to running once its probe answers.
    const fs::path running = out.string() + ".running";
    ASSERT_TRUE(testing::WaitUntil([&] { return fs::exists(running); }, kWaitMs, running.string()));
    EXPECT_NE(testing::ReadAll(running.string()).find("TAMIX_PID=" + std::to_string(again) + "\n"),
              std::string::npos);
    EXPECT_NE(Ctl({"notify", "test"}).find("test sent to: command"), std::string::npos);
    ASSERT_TRUE(
        testing::WaitUntil([&] { return fs::exists(out.string() + ".test"); }, kWaitMs, "the test's file"));
}

TEST_F(NotifyIntegrationTest, CtlEventsSeesAKillAndItsRestartInOrder) {
    files_.PresetSettings({{"MapAutoStart", "1"}});
    auto launcher = StartLauncher();
    const pid_t map = WaitForServer("map-server", 0, kWaitMs);
    ASSERT_NE(map, 0);
    ASSERT_TRUE(launcher->WaitForOut("Listening Map Server", kWaitMs));
    auto text = StartCtl({"events"});
    auto json = StartCtl({"events", "--json"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // both connected
    const pid_t again = CrashMap(map);
    ASSERT_NE(again, 0);
    ASSERT_TRUE(json->WaitForOut("\"event\":\"state\",\"state\":\"Running\",\"pid\":" + std::to_string(again),
                                 kWaitMs))
        << json->Out();
    ASSERT_TRUE(text->WaitForOut(" map state [Running] pid " + std::to_string(again), kWaitMs))
        << text->Out();
    const std::string lines = text->Out();
    const std::vector<std::string> order = {
        " map log [Running] pid " + std::to_string(map) + ": Map Server crashed, restarting...\n",
        " map state [Alarm]: Map: Alarm\n",
        " map crash [Alarm] pid " + std::to_string(map) + ": Map Server crashed\n",
        " map log [Alarm]: Map Server Started [High Priority]\n",
        " map state [Running] pid " + std::to_string(again) + ": Map: Running\n"};
    size_t at = 0;
    for (const std::string& line : order) {
        const size_t found = lines.find(line, at);
        EXPECT_NE(found, std::string::npos) << "'" << line << "' after position " << at << " in\n" << lines;
        at = found == std::string::npos ? at : found;
    }
    for (const std::string& line : {json->Out()}) {
        EXPECT_TRUE(std::regex_search(
            line, std::regex("^\\{\"time\":\"[0-9T:-]+\",\"server\":\"map\",\"event\":\"log\","
                             "\"state\":\"Running\",\"pid\":[0-9]+,\"text\":\"Map Server "
                             "crashed, restarting...\"\\}$",
                             std::regex::multiline)))
            << line;
    }
    // The stream ends with the launcher.
    launcher->Signal(SIGTERM);
    EXPECT_EQ(text->Wait(kWaitMs), std::optional<int>(0));
    EXPECT_EQ(json->Wait(kWaitMs), std::optional<int>(0));
    EXPECT_NE(text->Out().find("Map Server Stopped!"), std::string::npos);
}

TEST_F(NotifyIntegrationTest, CtlMetricsParsedByThePrometheusParserCountsKillsAndAFreeze) {
    const fs::path file = base_ / "textfile" / "tamix.prom";
    fs::create_directories(file.parent_path());
    files_.PresetSettings({{"MapAutoStart", "1"},
                           {"LoginAutoStart", "1"},
                           {"LoginAutoKillEnabled", "1"},
                           {"LoginTimeout", "5"},
                           {"LoginChkInterval", "1000"},
                           {"MetricsFile", file.string()}});
    auto launcher = StartLauncher();
    pid_t map = WaitForServer("map-server", 0, kWaitMs);
    const pid_t login = WaitForServer("login-server", 0, kWaitMs);
    ASSERT_NE(map, 0);
    ASSERT_NE(login, 0);
    ASSERT_TRUE(launcher->WaitForOut("Listening Login Server", kWaitMs));
    for (int kill = 0; kill < 2; ++kill) {
        ASSERT_TRUE(launcher->WaitForOut("Listening Map Server", kWaitMs));
        map = CrashMap(map);
        ASSERT_NE(map, 0);
    }
    ASSERT_EQ(::kill(login, SIGUSR1), 0);  // stops accepting: a freeze
    const pid_t thawed = WaitForServer("login-server", login, 30000);
    ASSERT_NE(thawed, 0);
    ASSERT_TRUE(testing::WaitUntil([&] { return Ctl({"status"}).find("Map: Running") != std::string::npos; },
                                   kWaitMs, "map running"));
    ASSERT_TRUE(
        testing::WaitUntil([&] { return Ctl({"status"}).find("Login: Running") != std::string::npos; },
                           kWaitMs, "login running"));
    const std::string metrics = Ctl({"metrics"});
    const fs::path saved = base_ / "metrics.txt";
    std::ofstream(saved) << metrics;
    const std::string parser =
        "import sys\n"
        "from prometheus_client.openmetrics.parser import text_string_to_metric_families\n"
        "for family in text_string_to_metric_families(open(sys.argv[1]).read()):\n"
        "    for s in family.samples:\n"
        "        print(s.name, s.labels.get('server', '-'), s.labels.get('state', '-'), float(s.value))\n";
    std::ofstream(base_ / "parse.py") << parser;
    const auto parse = [&](const fs::path& what) {
        ChildProcess::Options options;
        options.args = {(base_ / "parse.py").string(), what.string()};
        ChildProcess python("/usr/bin/python3", options);
        EXPECT_EQ(python.Wait(kWaitMs), std::optional<int>(0)) << python.Err() << "\n"
                                                               << testing::ReadAll(what.string());
        return python.Out();
    };
    const std::string samples = parse(saved);
    for (const std::string& line : std::vector<std::string>{
             "tamix_server_restarts_total map - 2.0", "tamix_server_restarts_total login - 1.0",
             "tamix_server_restarts_total char - 0.0", "tamix_server_freeze_kills_total login - 1.0",
             "tamix_server_freeze_kills_total map - 0.0", "tamix_server_up map - 1.0",
             "tamix_server_up char - 0.0", "tamix_server_pid map - " + std::to_string(map) + ".0",
             "tamix_server_state map Running 1.0", "tamix_server_state char Stopped 1.0",
             "tamix_server_crash_loop_waits_total map - 0.0"}) {
        EXPECT_NE(samples.find(line + "\n"), std::string::npos) << line << " in\n" << samples;
    }
    EXPECT_TRUE(
        std::regex_search(samples, std::regex("tamix_server_last_crash_time_seconds map - 1[0-9]{9}\\.0\n")))
        << samples;
    EXPECT_TRUE(
        std::regex_search(samples, std::regex("tamix_server_last_crash_time_seconds login - 0\\.0\n")));
    EXPECT_TRUE(std::regex_search(samples, std::regex("tamix_launcher_info - - 1\\.0\n"))) << samples;
    // The textfile collector's copy, written at each change, parses the same way.
    ASSERT_TRUE(fs::exists(file));
    EXPECT_NE(parse(file).find("tamix_server_restarts_total map - 2.0\n"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        EXPECT_EQ(entry.path(), file);  // no temporary left beside it
    }
}

TEST_F(NotifyIntegrationTest, ReadyAndWatchdogReachTheServiceManagersSocket) {
    files_.PresetSettings({{"MapAutoStart", "1"}});
    for (const std::string& address :
         {(base_ / "notify.sock").string(), "@tamix-notify-test-" + std::to_string(::getpid())}) {
        NotifySocket socket(address);
        auto launcher = StartLauncher({{"NOTIFY_SOCKET", address}, {"WATCHDOG_USEC", "400000"}});
        const auto messages = socket.Receive(
            [](const std::vector<std::string>& got) {
                return std::count(got.begin(), got.end(), std::string("WATCHDOG=1")) >= 3;
            },
            5000);
        ASSERT_FALSE(messages.empty()) << address;
        EXPECT_EQ(messages[0].rfind("READY=1\n", 0), 0u) << messages[0];
        EXPECT_GE(std::count(messages.begin(), messages.end(), std::string("WATCHDOG=1")), 3) << address;
        // The socket is the launcher's: the servers it starts do not inherit it.
        const pid_t map = WaitForServer("map-server", 0, kWaitMs);
        ASSERT_NE(map, 0);
        const std::string environ = testing::ReadAll("/proc/" + std::to_string(map) + "/environ");
        EXPECT_NE(environ.find("XDG_RUNTIME_DIR="), std::string::npos);
        EXPECT_EQ(environ.find("NOTIFY_SOCKET="), std::string::npos);
        EXPECT_EQ(environ.find("WATCHDOG_USEC="), std::string::npos);
        launcher->Signal(SIGTERM);
        ASSERT_TRUE(launcher->Wait(kWaitMs).has_value());
        const auto all = socket.Receive(
            [](const std::vector<std::string>& got) { return !got.empty() && got.back() == "STOPPING=1"; },
            2000);
        EXPECT_EQ(all.back(), "STOPPING=1");
    }
}

TEST(NativeJournalTest, EntriesCarryTheirFieldsInTheJournalsWireForm) {
    TempFolder folder("tamix-journal");
    const std::string path = (folder.Path() / "journal.sock").string();
    NotifySocket socket(path);
    ::setenv("INVOCATION_ID", "0123", 1);
    auto journal = platform::MakeLinuxJournal(path);
    ::unsetenv("INVOCATION_ID");
    ASSERT_TRUE(journal->Available());
    EXPECT_FALSE(journal->TakesStdout());
    // Standard output is the journal's stream when JOURNAL_STREAM names its device and inode.
    struct stat out {};
    ASSERT_EQ(::fstat(1, &out), 0);
    ::setenv("JOURNAL_STREAM", (std::to_string(out.st_dev) + ":" + std::to_string(out.st_ino)).c_str(), 1);
    EXPECT_TRUE(platform::MakeLinuxJournal(path)->TakesStdout());
    ::setenv("JOURNAL_STREAM", (std::to_string(out.st_dev) + ":" + std::to_string(out.st_ino + 1)).c_str(),
             1);
    EXPECT_FALSE(platform::MakeLinuxJournal(path)->TakesStdout());
    ::unsetenv("JOURNAL_STREAM");
    ASSERT_TRUE(journal->Write(
        {{"MESSAGE", "Map Server crashed, restarting..."}, {"SERVER", "map"}, {"EVENT", "crash"}}));
    ASSERT_TRUE(journal->Write({{"MESSAGE", "two\nlines"}}));
    const auto got = socket.Receive([](const std::vector<std::string>& m) { return m.size() >= 2; }, 2000);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "MESSAGE=Map Server crashed, restarting...\nSERVER=map\nEVENT=crash\n");
    EXPECT_EQ(got[1], std::string("MESSAGE\n\x09\0\0\0\0\0\0\0two\nlines\n", 8 + 8 + 10));
}

}  // namespace
}  // namespace tamix

#endif
