// The stand-in server as the launcher meets it: real processes in temporary roots, real sockets on
// 127.0.0.1, the behaviours of the real eAthena servers that the launcher's supervision depends on.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/free_port.h"
#include "support/read_file.h"
#include "support/server_root_files.h"
#include "support/wait_until.h"

#ifdef TAMIX_STANDIN_BIN

namespace tamix {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::FreePort;
using testing::WaitUntil;

// The ceiling in milliseconds for waits on a server. WaitUntil returns as soon as its condition
// holds, so a passing run seldom comes near it.
constexpr int kWaitMs = 5000;

// A temporary server root with the stand-in under the three server names and no configuration.
class StandInRoot {
  public:
    void Write(const std::string& relative, const std::string& text) { files_.Write(relative, text); }
    // The server started with the root (or `folder` below it) as its working directory.
    ChildProcess& Start(const std::string& server,
                        const std::vector<std::pair<std::string, std::string>>& env = {},
                        const std::string& folder = "") {
        ChildProcess::Options options;
        options.env = env;
        options.workingFolder = (root_ / folder).string();
        fs::create_directories(options.workingFolder);
        children_.push_back(std::make_unique<ChildProcess>((root_ / server).string(), options));
        return *children_.back();
    }
    // A map server on `port`, started and listening.
    ChildProcess& StartMap(uint16_t port) {
        Write("conf/map_athena.conf", "map_port: " + std::to_string(port) + "\n");
        ChildProcess& map = Start("map-server");
        EXPECT_TRUE(map.WaitForOut(ReadyLine(port), kWaitMs)) << map.Out() << map.Err();
        return map;
    }
    static std::string ReadyLine(uint16_t port) {
        return "(listening on 127.0.0.1:" + std::to_string(port) + ").\n";
    }

  private:
    // Declared first: what still runs from the root is killed by pid after the children are stopped.
    testing::ServerRootFiles files_{
        {.prefix = "tamix-standin", .standIn = TAMIX_STANDIN_BIN, .serverConf = false}};
    const fs::path root_ = files_.Root();
    std::vector<std::unique_ptr<ChildProcess>> children_;  // each killed by its pid
};

// A client socket, closed with the object.
class Connection {
  public:
    // Connects to 127.0.0.1:port without blocking longer than timeoutMs.
    Connection(uint16_t port, int timeoutMs) {
        // Non-blocking, so that connect returns at once and the poll below sets the time limit.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            connected_ = true;
            return;
        }
        // Any other error, such as an immediate refusal, leaves the connection marked as not
        // connected.
        if (errno != EINPROGRESS) {
            return;
        }
        // The socket becomes writable when the attempt fails as well as when it succeeds, so
        // SO_ERROR has to tell the two apart. On a timeout poll returns 0 and the result stays
        // false.
        pollfd p{fd_, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        connected_ = ::poll(&p, 1, timeoutMs) == 1 &&
                     ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    ~Connection() { ::close(fd_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool Connected() const { return connected_; }
    // True when the server closes its end within timeoutMs.
    bool ClosedByServer(int timeoutMs) const {
        // Data, an orderly close and a reset all make the socket readable. Silence until the
        // timeout means that it is still open; a timeout of 0 asks about this very moment.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) {
            return false;
        }
        char byte;
        // 0 is the server's orderly close and -1 a reset. A byte of data means that the connection
        // is open, and that byte is consumed.
        return ::recv(fd_, &byte, 1, 0) <= 0;
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

// The connections waiting in the accept queue of the listener on 127.0.0.1:port, as `ss -lt`
// shows them (-1 when nothing listens there).
int AcceptQueue(uint16_t port) {
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    // The first line holds the column titles.
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state, queues;
        fields >> slot >> address >> remote >> state >> queues;
        // State 0A is LISTEN. Accepted connections share the local address and port but have
        // another state.
        if (address == local && state == "0A") {
            // The column reads "send:receive" in hexadecimal, and for a listener the receive half
            // counts the connections not yet accepted: "00000000:00000006" gives 6.
            return static_cast<int>(std::strtol(queues.substr(queues.find(':') + 1).c_str(), nullptr, 16));
        }
    }
    return -1;
}

// The state letter follows the name in parentheses: "812 (map-server) T 1" gives 'T'. Searching
// for the last ')' copes with a name that contains one itself. A process that is gone has no such
// file and gives '?'.
char ProcessState(pid_t pid) {
    const std::string stat = testing::ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

// Replaces {0}, {1} and {2} by the ports: with ports[1] at 20500, "map_port: {1}" becomes
// "map_port: 20500". The inner loop repeats until no mark is left, and it ends because a number
// never contains a mark.
std::string Fill(std::string text, const std::array<uint16_t, 3>& ports) {
    for (int i = 0; i < 3; ++i) {
        const std::string mark = "{" + std::to_string(i) + "}";
        for (size_t at; (at = text.find(mark)) != std::string::npos;) {
            text.replace(at, mark.size(), std::to_string(ports[i]));
        }
    }
    return text;
}

// The port a server listens on shows which configuration line won. Each case writes its files with
// different ports for the competing lines, so a wrong choice yields another ready line and the
// wait fails.
TEST(StandInServer, ItsConfigurationChainDecidesThePort) {
    struct Case {
        const char* what;
        const char* server;
        std::vector<std::pair<std::string, std::string>> files;
        int port;  // index of the port it must listen on
    };
    const Case cases[] = {
        {"an import overrides the value before it",
         "map-server",
         {{"conf/map_athena.conf", "map_port: {0}\nimport: conf/import/map_conf.txt\n"},
          {"conf/import/map_conf.txt", "map_port: {1}\n"}},
         1},
        {"a value after an import overrides it",
         "map-server",
         {{"conf/map_athena.conf", "import: conf/import/map_conf.txt\nmap_port: {0}\n"},
          {"conf/import/map_conf.txt", "map_port: {1}\n"}},
         0},
        {"imports nest and a cycle reads each file once",
         "map-server",
         {{"conf/map_athena.conf", "map_port: {0}\nimport: conf/import/a.txt\n"},
          {"conf/import/a.txt", "import: conf/import/b.txt\n"},
          {"conf/import/b.txt", "map_port: {2}\nimport: conf/map_athena.conf\nimport: conf/import/a.txt\n"}},
         2},
        {"a missing import is skipped",
         "map-server",
         {{"conf/map_athena.conf", "map_port: {1}\nimport: conf/import/map_conf.txt\n"}},
         1},
        {"CR LF, comment lines, a tab and a comment after the number",
         "map-server",
         {{"conf/map_athena.conf", "// map_port: {0}\r\nMap_Port:\t{2} // game port\r\n//map_port: {1}\r\n"}},
         2},
        {"bind_ip with a tab and a comment after it",
         "map-server",
         {{"conf/map_athena.conf", "bind_ip: 127.0.0.1\t// loopback only\nmap_port: {0}\n"}},
         0},
        {"the char server reads char_athena.conf and its import",
         "char-server",
         {{"conf/char_athena.conf", "login_port: {2}\nchar_port: {0}\nimport: conf/import/char_conf.txt\n"},
          {"conf/import/char_conf.txt", "char_port: {1}\n"}},
         1},
        {"the login server reads login_athena.conf",
         "login-server",
         {{"conf/char_athena.conf", "login_port: {0}\nchar_port: {1}\n"},
          {"conf/login_athena.conf", "login_port: {2}\n"}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandInRoot root;
        // The three ports differ, because FreePort keeps each chosen number reserved until this
        // test program ends.
        const std::array<uint16_t, 3> ports{FreePort(), FreePort(), FreePort()};
        for (const auto& [file, text] : c.files) {
            root.Write(file, Fill(text, ports));
        }
        ChildProcess& server = root.Start(c.server);
        const uint16_t expected = ports[static_cast<size_t>(c.port)];
        // A failure here leaves the whole test, so later cases do not run.
        ASSERT_TRUE(server.WaitForOut(StandInRoot::ReadyLine(expected), kWaitMs))
            << server.Out() << server.Err();
        EXPECT_TRUE(Connection(expected, 1000).Connected());
    }
}

TEST(StandInServer, WithoutItsConfigurationInItsWorkingDirectoryItEndsWithStatusOne) {
    StandInRoot root;
    root.Write("conf/map_athena.conf", "map_port: " + std::to_string(FreePort()) + "\n");
    // Started from another folder, as a launcher that does not change into the root would start it.
    ChildProcess& map = root.Start("map-server", {}, "elsewhere");
    EXPECT_EQ(map.Wait(kWaitMs), std::optional<int>(1));
    EXPECT_NE(map.Err().find("File not found: conf/map_athena.conf\n"), std::string::npos) << map.Err();
    // It must end before it claims to be ready, not start on some default port.
    EXPECT_EQ(map.Out().find("is ready"), std::string::npos);
}

TEST(StandInServer, MapServerWritesItsProgressWithBareCRsAndListensAfterTheStartDelay) {
    StandInRoot root;
    const uint16_t port = FreePort();
    root.Write("conf/map_athena.conf", "map_port: " + std::to_string(port) + "\n");
    ChildProcess& map = root.Start("map-server", {{"TAMIX_STANDIN_LISTEN_DELAY_MS", "700"}});
    // This line comes before the server listens, so the 700 ms delay leaves time to try a
    // connection that must fail.
    ASSERT_TRUE(map.WaitForOut("Loading NPCs: 100%\n", kWaitMs));
    EXPECT_FALSE(Connection(port, 200).Connected()) << "listening before the start delay is over";
    // A bare CR returns to the start of the line, so the three progress steps form one line for a
    // reader that splits at LF.
    EXPECT_NE(map.Out().find("\nLoading NPCs: 10%\rLoading NPCs: 55%\rLoading NPCs: 100%\n"),
              std::string::npos)
        << map.Out();
    EXPECT_EQ(map.Out().find('\033'), std::string::npos) << "a clear-line code although not on a terminal";
    ASSERT_TRUE(map.WaitForOut(StandInRoot::ReadyLine(port), kWaitMs));
    EXPECT_TRUE(Connection(port, 1000).Connected());
}

TEST(StandInServer, APortHeldWithoutReusePortFailsTheStartWhileASecondCopyBindsBesideTheFirst) {
    StandInRoot root;
    const uint16_t held = FreePort();
    // SO_REUSEPORT is left unset on purpose. Linux shares a port only when both sockets set it, so
    // the server's bind fails even though the server sets it.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(held);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The holder really listens, like another program that occupies the port.
    ASSERT_EQ(::listen(holder, 5), 0);
    root.Write("conf/map_athena.conf", "map_port: " + std::to_string(held) + "\n");
    ChildProcess& failed = root.Start("map-server");
    EXPECT_EQ(failed.Wait(kWaitMs), std::optional<int>(1));
    EXPECT_NE(failed.Err().find("bind failed"), std::string::npos) << failed.Err();
    // 98 is EADDRINUSE on Linux.
    EXPECT_NE(failed.Err().find("code 98"), std::string::npos) << failed.Err();
    ::close(holder);

    // SO_REUSEPORT, as the real servers set it: two copies listen on one port without an error.
    const uint16_t shared = FreePort();
    ChildProcess& first = root.StartMap(shared);
    // Writes the same configuration again and waits for the second copy's own ready line, so both
    // have reached listening.
    ChildProcess& second = root.StartMap(shared);
    // An empty result means that the process has not ended.
    EXPECT_FALSE(first.Wait(0).has_value());
    EXPECT_FALSE(second.Wait(0).has_value());
}

TEST(StandInServer, WhileStoppedTheKernelCompletesSixHandshakesAndTheRestTimeOut) {
    StandInRoot root;
    const uint16_t port = FreePort();
    ChildProcess& map = root.StartMap(port);
    map.Signal(SIGSTOP);
    // The signal takes effect asynchronously. Without this wait the server could still accept some
    // of the connections, and the count below would be off.
    ASSERT_TRUE(WaitUntil([&] { return ProcessState(map.Pid()) == 'T'; }, kWaitMs));

    std::vector<std::unique_ptr<Connection>> queued;
    int failures = 0;
    // Two failures in a row show that the queue is full, at up to a second each. The limit of 10
    // ends the loop should the kernel keep completing handshakes.
    while (failures < 2 && queued.size() < 10) {
        auto connection = std::make_unique<Connection>(port, 1000);
        if (connection->Connected()) {
            // Nobody empties the queue while the server is stopped, so once it is full no later
            // attempt may succeed.
            EXPECT_EQ(failures, 0) << "a handshake completed after one had timed out";
            queued.push_back(std::move(connection));
        } else {
            ++failures;
        }
    }
    // A backlog of 5 holds six completed handshakes on Linux.
    EXPECT_GE(queued.size(), 5u);
    // One either side of six is tolerated, as the exact number is the kernel's matter.
    EXPECT_LE(queued.size(), 7u);
    EXPECT_EQ(failures, 2);
    // The kernel's own figure must agree with the handshakes that the clients saw completed.
    EXPECT_EQ(AcceptQueue(port), static_cast<int>(queued.size()));

    map.Signal(SIGCONT);
    EXPECT_TRUE(WaitUntil([&] { return AcceptQueue(port) == 0; }, 1000)) << "the queue was not taken at once";
    for (const auto& connection : queued) {
        EXPECT_FALSE(connection->ClosedByServer(0));  // held, as a session
    }
    // At most seven connections were waiting, which is below the ten that the flood guard allows.
    EXPECT_EQ(map.Out().find("connect_check"), std::string::npos);
}

TEST(StandInServer, FloodGuardBansAnAddressWithMoreThanTenConnectionsWithinThreeSeconds) {
    StandInRoot root;
    const uint16_t port = FreePort();
    ChildProcess& map = root.StartMap(port);
    // One at a time, each taken by the server before the next: a burst would overflow the backlog of
    // 5 before the server runs, and the kernel would drop the next handshake for a second.
    auto connect = [&] {
        auto connection = std::make_unique<Connection>(port, 1000);
        EXPECT_TRUE(connection->Connected());
        EXPECT_TRUE(WaitUntil([&] { return AcceptQueue(port) == 0; }, 1000));
        return connection;
    };
    // Connections that end at once (as probes do) count as well as those that stay.
    for (int i = 0; i < 6; ++i) {
        connect();
    }
    // The guard's window runs on the server's own clock: it has to pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    std::vector<std::unique_ptr<Connection>> held;
    for (int i = 0; i < 10; ++i) {
        held.push_back(connect());
    }
    for (const auto& connection : held) {
        EXPECT_FALSE(connection->ClosedByServer(0));
    }
    EXPECT_FALSE(held.back()->ClosedByServer(200));
    EXPECT_EQ(map.Out().find("connect_check"), std::string::npos);

    const auto eleventh = connect();  // the kernel completes it; the server closes it at once
    EXPECT_TRUE(eleventh->ClosedByServer(1000));
    EXPECT_TRUE(map.WaitForOut("connect_check: more than 10 connections from 127.0.0.1 within 3 s", kWaitMs))
        << map.Out();
    const auto later = connect();
    EXPECT_TRUE(later->ClosedByServer(1000));
    EXPECT_TRUE(map.WaitForOut("connection from 127.0.0.1 refused (banned for flooding)", kWaitMs));
    EXPECT_FALSE(held.front()->ClosedByServer(0));  // sessions it had are kept
}

TEST(StandInServer, SigtermSavesBeforeItEndsWhileSighupAndSigintEndItWithoutSaving) {
    struct Case {
        int signal;
        // A normal end gives the exit code, an end by a signal its negated number: SIGHUP is 1 and
        // gives -1, SIGINT is 2 and gives -2.
        std::optional<int> status;
        bool saves;
    };
    for (const Case& c :
         {Case{SIGTERM, 0, true}, Case{SIGHUP, -SIGHUP, false}, Case{SIGINT, -SIGINT, false}}) {
        SCOPED_TRACE(strsignal(c.signal));
        // A fresh root and port for each signal, so that one case's server cannot answer for
        // another's.
        StandInRoot root;
        const uint16_t port = FreePort();
        ChildProcess& map = root.StartMap(port);
        map.Signal(c.signal);
        EXPECT_EQ(map.Wait(kWaitMs), c.status);
        // The full sequence proves that saving finished within the shutdown, not merely that it
        // began.
        const bool saved = map.Out().find("Shutting down...\nSaving data... saved\n") != std::string::npos;
        EXPECT_EQ(saved, c.saves) << map.Out();
        // Looks for the bare word too, so that a save reported in any other form also fails the
        // cases that must not save.
        EXPECT_EQ(map.Out().find("saved") != std::string::npos, c.saves) << map.Out();
        // The listening socket must be gone along with the process.
        EXPECT_FALSE(Connection(port, 200).Connected());
    }
}

}  // namespace
}  // namespace tamix

#else
#include <gtest/gtest.h>

// Stands in for the tests above when TAMIX_STANDIN_BIN is not defined, so that the run reports a
// skip instead of passing over them silently.
TEST(StandInServer, NeedsTheStandInServer) {
    GTEST_SKIP() << "tools/stand-in-server is not built";
}
#endif  // TAMIX_STANDIN_BIN
