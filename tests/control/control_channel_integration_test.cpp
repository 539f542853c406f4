// The control channel on real Unix sockets in a temporary XDG_RUNTIME_DIR, with a scripted handler
// standing in for the launcher's commands.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "control/control_paths.h"
#include "control/control_protocol.h"
#include "control/control_server.h"
#include "control/ctl_client.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kOtherKey = "fedcba9876543210fedcba9876543210";

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A client that speaks the wire protocol by hand, to do what `ctl` never does.
class RawClient {
  public:
    explicit RawClient(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        timeval timeout{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    }
    ~RawClient() { Close(); }
    bool Connected() const { return connected_; }
    void Send(const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            ASSERT_GT(n, 0) << std::strerror(errno);
            sent += static_cast<std::size_t>(n);
        }
    }
    // The next answer; status -1 when none came within the timeout.
    control::Answer Read() {
        control::Answer answer{"", -1};
        while (true) {
            control::Answer parsed;
            const std::size_t used = control::ParseAnswer(buffer_, parsed);
            if (used == std::string::npos) {
                return answer;
            }
            if (used > 0) {
                buffer_.erase(0, used);
                return parsed;
            }
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof(chunk), 0);
            if (n <= 0) {
                return answer;
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
    std::string buffer_;
};

struct CtlResult {
    int status = -1;
    std::string out;
    std::string err;
};

class ControlChannel : public ::testing::Test {
  protected:
    void SetUp() override {
        char folder[] = "/tmp/tamix-control-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        runtime_ = folder;
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        root_ = runtime_ + "/server-root";
        fs::create_directories(root_);
    }

    void TearDown() override {
        StopServing();
        server_.reset();
        std::error_code ignored;
        fs::remove_all(runtime_, ignored);
    }

    // The launcher's side: a handler with a few scripted commands, serviced on its own thread as
    // the launcher's loop would.
    void Serve(const std::string& key = kKey) {
        server_ = std::make_unique<control::ControlServer>([this](const std::string& line) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.push_back(line);
            }
            if (line == "status") {
                return control::Answer{
                    "Login: Running, pid 41, priority Norm\nMap: Stopped, pid 0, priority -\n", 0};
            }
            if (line == "status --json") {
                return control::Answer{"{\"servers\":[]}", 0};
            }
            if (line == "start nope") {
                return control::Answer{"usage: start login|char|map|all\n", 1};
            }
            // What a server's name or console may hold: a screen clear and a title of its own.
            if (line == "get SName") {
                return control::Answer{"\033]0;owned\007Tamix\033[2J\n", 0};
            }
            if (line == "show Map") {
                return control::Answer{"map: no such\033[2J\r\n", 1};
            }
            if (line == "throw") {
                throw std::runtime_error("boom");
            }
            return control::Answer{"unknown command '" + line + "'\n", 1};
        });
        std::string error;
        ASSERT_TRUE(server_->Listen(key, error)) << error;
        running_ = true;
        loop_ = std::thread([this] {
            while (running_) {
                pollfd watch{server_->Waitable().Fd(), POLLIN, 0};
                ::poll(&watch, 1, 20);
                server_->Service();
            }
        });
    }

    void StopServing() {
        running_ = false;
        if (loop_.joinable()) {
            loop_.join();
        }
    }

    CtlResult Ctl(const std::vector<std::string>& words, const std::string& target = kKey,
                  bool terminal = false) {
        std::ostringstream out;
        std::ostringstream err;
        control::CtlOptions options;
        options.outIsTerminal = terminal;
        options.errIsTerminal = terminal;
        options.timeoutMs = 5000;
        options.keyOfRoot = [this](const std::string& root) {
            return root == control::ServerRootOf(root_) ? std::string(kKey) : std::string(kOtherKey);
        };
        CtlResult result;
        result.status = control::RunCtl(target, words, out, err, options);
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    // `ctl` run by the user nobody in a child process.
    CtlResult CtlAsNobody(const std::vector<std::string>& words) {
        const passwd* nobody = ::getpwnam("nobody");
        EXPECT_NE(nobody, nullptr);
        const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
        const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
        int pipeFds[2];
        EXPECT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
                ::_exit(99);
            }
            std::ostringstream out;
            std::ostringstream err;
            control::CtlOptions options;
            options.timeoutMs = 5000;
            const int status = control::RunCtl(kKey, words, out, err, options);
            const std::string text = err.str();
            (void)!::write(pipeFds[1], text.data(), text.size());
            ::_exit(status);
        }
        ::close(pipeFds[1]);
        CtlResult result;
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0;) {
            result.err.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(pipeFds[0]);
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

    std::string runtime_;
    std::string root_;
    std::unique_ptr<control::ControlServer> server_;
    std::thread loop_;
    std::atomic<bool> running_{false};
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST_F(ControlChannel, AnswersEachCommandWithItsExitStatus) {
    Serve();
    struct Case {
        std::vector<std::string> words;
        std::string target;
        int status;
        std::string out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"status"}, kKey, 0, "Login: Running, pid 41, priority Norm\nMap: Stopped, pid 0, priority -\n", ""},
        // A root folder reaches the launcher by the key derived from it, given with or without "/".
        {{"status", "--json"}, root_, 0, "{\"servers\":[]}\n", ""},
        {{"status"},
         root_ + "/",
         0,
         "Login: Running, pid 41, priority Norm\nMap: Stopped, pid 0, priority -\n",
         ""},
        {{"start", "nope"}, kKey, 1, "", "usage: start login|char|map|all\n"},
        {{"throw"}, kKey, 1, "", "refused: the command failed: boom\n"},
    };
    for (const Case& c : cases) {
        const CtlResult result = Ctl(c.words, c.target);
        EXPECT_EQ(result.status, c.status) << c.words[0] << " " << result.err;
        EXPECT_EQ(result.out, c.out) << c.words[0];
        EXPECT_EQ(result.err, c.err) << c.words[0];
    }
    // The key as the launcher derives it (upper case) or as typed.
    EXPECT_EQ(Ctl({"status"}, "0123456789ABCDEF0123456789ABCDEF").status, 0);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"status", "status --json", "status", "start nope", "throw",
                                                 "status"}));

    // Refused before anything is sent.
    EXPECT_EQ(Ctl({}).status, 1);
    EXPECT_EQ(Ctl({"set", "TTO(2) 60\nstop all"}).status, 1);
    EXPECT_EQ(Lines().size(), 6u);
}

// A terminal gets a server's escape sequences shown, not obeyed; a script reading a pipe gets the
// bytes as the launcher sent them.
TEST_F(ControlChannel, ATerminalGetsNoRawControlCharacters) {
    Serve();
    struct Case {
        std::vector<std::string> words;
        bool terminal;
        int status;
        std::string out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"get", "SName"}, true, 0, "^[]0;owned^GTamix^[[2J\n", ""},
        {{"get", "SName"}, false, 0, "\033]0;owned\007Tamix\033[2J\n", ""},
        {{"show", "Map"}, true, 1, "", "map: no such^[[2J^M\n"},
        {{"show", "Map"}, false, 1, "", "map: no such\033[2J\r\n"},
    };
    for (const Case& c : cases) {
        const CtlResult result = Ctl(c.words, kKey, c.terminal);
        const std::string name = c.words[0] + (c.terminal ? " to a terminal" : " to a pipe");
        EXPECT_EQ(result.status, c.status) << name;
        EXPECT_EQ(result.out, c.out) << name;
        EXPECT_EQ(result.err, c.err) << name;
    }
}

TEST_F(ControlChannel, NoLauncherThereGivesTwo) {
    CtlResult result = Ctl({"status"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("no launcher runs for " + std::string(kKey)), std::string::npos) << result.err;

    Serve();
    EXPECT_EQ(Ctl({"status"}, kOtherKey).status, 2);
    EXPECT_EQ(Ctl({"status"}, runtime_).status, 2);  // a folder no launcher watches
    EXPECT_EQ(Ctl({"status"}, runtime_ + "/no-such-root").status, 2);
    StopServing();
    server_->Close();
    EXPECT_FALSE(fs::exists(control::SocketPath(kKey)));
    EXPECT_EQ(Ctl({"status"}).status, 2);

    ::unsetenv("XDG_RUNTIME_DIR");
    result = Ctl({"status"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("XDG_RUNTIME_DIR is not set"), std::string::npos) << result.err;
    EXPECT_TRUE(Lines().empty());
}

TEST_F(ControlChannel, FolderAndSocketArePrivate) {
    const std::string folder = control::SocketFolder();
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    Serve();
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(control::SocketPath(kKey)), 0600u);
    StopServing();
    server_->Close();

    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving the folder to another user needs root";
    }
    // A folder of another user, or a link, is not used.
    ::chown(folder.c_str(), 65534, 65534);
    control::ControlServer other([](const std::string&) { return control::Answer{}; });
    std::string error;
    EXPECT_FALSE(other.Listen(kKey, error));
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
    ::chown(folder.c_str(), 0, 0);
    fs::remove_all(folder);
    fs::create_directories(runtime_ + "/elsewhere");
    fs::create_directory_symlink(runtime_ + "/elsewhere", folder);
    EXPECT_FALSE(other.Listen(kKey, error));
    EXPECT_TRUE(fs::is_empty(runtime_ + "/elsewhere"));

    // Whatever else sits at the socket's name is left alone.
    fs::remove(folder);
    fs::create_directories(folder);
    std::ofstream(control::SocketPath(kKey)) << "an operator's file";
    EXPECT_FALSE(other.Listen(kKey, error));
    EXPECT_NE(error.find("not a socket"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_regular_file(control::SocketPath(kKey)));
}

TEST_F(ControlChannel, SocketOfAnEndedLauncherIsReplacedALiveOneIsNot) {
    // A launcher that ends without closing, while a server it started (a child that inherited
    // everything not marked close-on-exec) lives on.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t launcher = ::fork();
    if (launcher == 0) {
        control::ControlServer dying([](const std::string&) { return control::Answer{}; });
        std::string error;
        if (!dying.Listen(kKey, error)) {
            ::_exit(1);
        }
        int execed[2];
        if (::pipe2(execed, O_CLOEXEC) != 0) {
            ::_exit(1);
        }
        const pid_t server = ::fork();
        if (server == 0) {
            ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(execed[1]);
        char byte;
        (void)!::read(execed[0], &byte, 1);  // end of file once the server has run exec
        (void)!::write(ready[1], &server, sizeof(server));
        ::_exit(0);
    }
    ::close(ready[1]);
    pid_t server = 0;
    ASSERT_EQ(::read(ready[0], &server, sizeof(server)), static_cast<ssize_t>(sizeof(server)));
    ::close(ready[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(launcher, &status, 0), launcher);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(fs::exists(control::SocketPath(kKey)));

    Serve();
    ::kill(server, SIGKILL);
    const CtlResult result = Ctl({"status"});
    EXPECT_EQ(result.status, 0) << result.err;

    control::ControlServer second([](const std::string&) { return control::Answer{"second", 0}; });
    std::string error;
    EXPECT_FALSE(second.Listen(kKey, error));
    EXPECT_NE(error.find("another launcher already listens"), std::string::npos) << error;
    EXPECT_EQ(Ctl({"status"}).out.substr(0, 6), "Login:");
}

TEST_F(ControlChannel, AnotherUserIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "running a client as another user needs root";
    }
    Serve();
    // The private folder keeps other users from the socket at all.
    CtlResult result = CtlAsNobody({"stop", "all"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("permission denied"), std::string::npos) << result.err;

    // Were the files opened to everyone, the peer's credentials still refuse it.
    ::chmod(runtime_.c_str(), 0755);
    ::chmod(control::SocketFolder().c_str(), 0755);
    ::chmod(control::SocketPath(kKey).c_str(), 0666);
    result = CtlAsNobody({"stop", "all"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("refused: only user 0 and root may control this launcher"), std::string::npos)
        << result.err;
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(Ctl({"status"}).status, 0);  // root, the launcher's own user here
}

TEST_F(ControlChannel, ClientsAtOnceAndACutOffCommand) {
    Serve();
    const std::string path = control::SocketPath(kKey);
    RawClient slow(path);
    ASSERT_TRUE(slow.Connected());
    slow.Send("sta");
    EXPECT_EQ(Ctl({"status"}).status, 0);  // not held up by the half-sent line
    slow.Send("tus\n");
    EXPECT_EQ(slow.Read().status, 0);
    slow.Send("stop all");  // and gone before the line ends
    slow.Close();

    {
        RawClient hasty(path);
        hasty.Send("status\n");  // gone before its answer is written
    }
    std::vector<std::thread> clients;
    std::atomic<int> done{0};
    for (int i = 0; i < 4; ++i) {
        clients.emplace_back([&] {
            if (Ctl({"status"}).status == 0) {
                ++done;
            }
        });
    }
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_EQ(done, 4);
    EXPECT_EQ(Lines(), std::vector<std::string>(7, "status"));
    StopServing();
    server_->Service();
    EXPECT_EQ(server_->ClientCount(), 0u);
}

// A connection that neither sends nor is sent anything for 30 s is closed, so forgotten clients
// cannot take every place; one that was busy meanwhile keeps its own 30 s.
TEST_F(ControlChannel, AnIdleConnectionIsClosedAfterThirtySeconds) {
    Serve();
    StopServing();  // served here, on the test's own clock
    int64_t now = 1000000;
    server_->SetClock([&now] { return now; });
    const std::string path = control::SocketPath(kKey);
    RawClient idle(path);
    RawClient busy(path);
    ASSERT_TRUE(idle.Connected() && busy.Connected());
    for (int round = 0; round < 100 && server_->ClientCount() < 2; ++round) {
        pollfd watch{server_->Waitable().Fd(), POLLIN, 0};
        ::poll(&watch, 1, 20);
        server_->Service();
    }
    ASSERT_EQ(server_->ClientCount(), 2u);
    EXPECT_EQ(server_->DropIdle(now), std::optional<int64_t>(30000));
    now += 20000;
    busy.Send("status\n");
    for (int round = 0; round < 100 && Lines().empty(); ++round) {
        pollfd watch{server_->Waitable().Fd(), POLLIN, 0};
        ::poll(&watch, 1, 20);
        server_->Service();
    }
    EXPECT_EQ(busy.Read().status, 0);
    now += 9999;
    EXPECT_EQ(server_->DropIdle(now), std::optional<int64_t>(1));
    now += 1;
    EXPECT_EQ(server_->DropIdle(now), std::optional<int64_t>(20000));  // 30 s after its answer
    EXPECT_EQ(server_->ClientCount(), 1u);
    EXPECT_EQ(idle.Read().status, -1) << "closed without an answer";
    now += 20000;
    EXPECT_EQ(server_->DropIdle(now), std::nullopt);
    EXPECT_EQ(server_->ClientCount(), 0u);
}

// A command that arrives while the launcher closes its channel is answered that it came too late,
// never with a connection closed in silence.
TEST_F(ControlChannel, ACommandThatComesAsTheLauncherEndsIsToldSo) {
    Serve();
    StopServing();
    const std::string path = control::SocketPath(kKey);
    RawClient late(path);
    ASSERT_TRUE(late.Connected());
    for (int round = 0; round < 100 && server_->ClientCount() < 1; ++round) {
        pollfd watch{server_->Waitable().Fd(), POLLIN, 0};
        ::poll(&watch, 1, 20);
        server_->Service();
    }
    ASSERT_EQ(server_->ClientCount(), 1u);
    late.Send("unload\n");
    server_->Close();
    const control::Answer answer = late.Read();
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.text, "refused: the launcher is ending, the command was not run\n");
    EXPECT_TRUE(Lines().empty());
}

TEST_F(ControlChannel, LinesOver64KiBAreRefused) {
    Serve();
    const CtlResult result = Ctl({"set", "TTO(2)", std::string(70 * 1024, '9')});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "refused: a command line may be at most 65536 bytes\n");

    // The connection goes on after the refused line; a line of exactly 64 KiB is taken.
    RawClient client(control::SocketPath(kKey));
    client.Send(std::string(70 * 1024, 'x') + "\nstatus\n" + std::string(64 * 1024, 'y') + "\n");
    EXPECT_EQ(client.Read().status, 1);
    EXPECT_EQ(client.Read().status, 0);
    EXPECT_EQ(client.Read().text, "unknown command '" + std::string(64 * 1024, 'y') + "'\n");
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "status");
}

}  // namespace

namespace {

// The launcher's loop and a client in one thread: the server is serviced between the client's steps.
class StreamChannel : public ::testing::Test {
  protected:
    void SetUp() override {
        char folder[] = "/tmp/tamix-stream-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        runtime_ = folder;
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        std::string error;
        ASSERT_TRUE(server_.Listen(kKey, error)) << error;
    }
    void TearDown() override {
        server_.Close();
        std::error_code ignored;
        fs::remove_all(runtime_, ignored);
    }
    int Connect(const std::string& line) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, server_.SocketPath().c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
        return fd;
    }
    // What the client can read now, serving the launcher's side until `done` holds (at most 5 s).
    std::string ReadUntil(int fd, const std::function<bool(const std::string&)>& done) {
        std::string got;
        for (int round = 0; round < 5000 && !done(got); ++round) {
            server_.Service();
            char buffer[65536];
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n > 0) {
                got.append(buffer, static_cast<std::size_t>(n));
            } else {
                ::usleep(1000);
            }
        }
        return got;
    }
    static std::function<bool(const std::string&)> Holds(const std::string& needle) {
        return [needle](const std::string& got) { return got.find(needle) != std::string::npos; };
    }

    std::string runtime_;
    control::ControlServer server_{[](const std::string& line) {
        if (line == "events") {
            return control::Answer{"", 0, "events"};
        }
        return control::Answer{"answer to " + line + "\n", 0};
    }};
};

TEST_F(StreamChannel, AStreamGetsItsPublishedLinesAndOneCommandClientsStillWork) {
    const int stream = Connect("events\n");
    EXPECT_EQ(ReadUntil(stream, Holds("stream 0\n")), "stream 0\n");
    EXPECT_EQ(server_.StreamCount("events"), 1u);
    server_.Publish("events", "one\n");
    server_.Publish("other", "not for it\n");
    server_.Publish("events", "two\n");
    EXPECT_EQ(ReadUntil(stream, Holds("two\n")), "one\ntwo\n");
    const int command = Connect("status\n");
    EXPECT_EQ(ReadUntil(command, Holds("answer to status\n")), "ok 17\nanswer to status\n");
    ::close(command);
    // An idle stream is waiting for lines on purpose; an idle command connection is dropped.
    const int idle = Connect("");
    ReadUntil(idle, [&](const std::string&) { return server_.ClientCount() == 2; });
    server_.DropIdle(1'000'000'000'000);
    EXPECT_EQ(server_.ClientCount(), 1u);
    EXPECT_EQ(server_.StreamCount("events"), 1u);
    ::close(idle);
    // A reader that goes away is let go.
    ::close(stream);
    for (int round = 0; round < 1000 && server_.StreamCount("events") > 0; ++round) {
        server_.Service();
        ::usleep(1000);
    }
    EXPECT_EQ(server_.StreamCount("events"), 0u);
}

TEST_F(StreamChannel, AReaderThatDoesNotReadLosesCountedLinesAndNeverHoldsTheLauncher) {
    const int stream = Connect("events\n");
    ASSERT_EQ(ReadUntil(stream, Holds("stream 0\n")), "stream 0\n");
    constexpr int kLines = 20000;
    const std::string padding(90, 'x');
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLines; ++i) {
        server_.Publish("events", "line " + std::to_string(i) + " " + padding + "\n");
        if (i % 100 == 0) {
            server_.Service();
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // All there is: until nothing more came for 50 rounds.
    size_t lastSize = 0;
    int quiet = 0;
    std::string got = ReadUntil(stream, [&](const std::string& text) {
        quiet = text.size() == lastSize ? quiet + 1 : 0;
        lastSize = text.size();
        return quiet >= 50;
    });
    server_.Publish("events", "last\n");
    got += ReadUntil(stream, Holds("last\n"));
    const size_t notice = got.find("lines dropped: the reader was too slow)\n");
    ASSERT_NE(notice, std::string::npos);
    const size_t open = got.rfind('(', notice);
    const int dropped = std::atoi(got.c_str() + open + 1);
    const int received = static_cast<int>(std::count(got.begin(), got.end(), '\n')) - 2;  // notice, last
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(received + dropped, kLines);
    EXPECT_EQ(got.substr(got.size() - 5), "last\n");
    ::close(stream);
}

}  // namespace
