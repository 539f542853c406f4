// A stand-in for one eAthena server, for the demo and the tests. It behaves like the real servers
// wherever the launcher's behaviour depends on it:
// - its role comes from its own file name (login-server, char-server, map-server);
// - it reads conf/login_athena.conf, conf/char_athena.conf or conf/map_athena.conf relative to its
//   working directory, with their `import:` lines (keys login_port, char_port, map_port, bind_ip);
//   without its configuration it says "File not found" and ends with status 1;
// - it listens on bind_ip (127.0.0.1 when unset, where the real ones take every address) with
//   SO_REUSEADDR and SO_REUSEPORT and a backlog of 5; a failed bind ends it with status 1;
// - it holds each connection it accepts until the peer closes it or sends nothing for 60 s; an
//   address that opens more than 10 connections within 3 s is refused for 10 minutes;
// - SIGTERM prints "Shutting down..." and "Saving data... saved" and ends with status 0; SIGHUP and
//   SIGINT end it without saving (by the signal); SIGUSR1 closes the listening socket (a freeze),
//   SIGUSR2 opens it again; SIGSTOP leaves connections to the kernel's backlog, as with a real one;
// - the map server prints its loading progress with bare CRs when its output is not a terminal.
// Environment, for tests and benchmarks:
//   TAMIX_STANDIN_LISTEN_DELAY_MS  milliseconds between loading and listening (the real map server
//                                  takes about 300).
//   TAMIX_STANDIN_CHATTY_BYTES     once listening, prints this many bytes of numbered lines as fast
//                                  as it can, each line written at once, then serves as usual.
//   TAMIX_STANDIN_LINE_BYTES       the length of those lines (default 100).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "flood_guard.h"
#include "roles.h"
#include "server_conf.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int number) {
    const int saved = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] ssize_t ignored = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

constexpr int kListenBacklog = 5;
constexpr int64_t kStallMs = 60 * 1000;
// Below the usual limit of 1024 descriptors; later connections are accepted and closed.
constexpr size_t kMaxClients = 900;

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

void Complain(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Complain(const char* format, ...) {
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
}

int64_t NowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

std::string BaseName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

std::string OwnName(const char* argv0) {
    if (argv0 != nullptr && *argv0 != '\0') {
        return BaseName(argv0);
    }
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? BaseName(std::string(buffer, static_cast<size_t>(n))) : "";
}

bool Resolve(const std::string& host, in_addr& address) {
    if (::inet_pton(AF_INET, host.c_str(), &address) == 1) {
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

struct ListenResult {
    int fd = -1;
    int socketNumber = -1;
    int error = 0;
};

ListenResult Listen(const sockaddr_in& address) {
    ListenResult result;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    result.socketNumber = fd;
    // As the real servers do: a second copy binds the same port without an error.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, kListenBacklog) != 0) {
        result.error = errno;
        ::close(fd);
        return result;
    }
    result.fd = fd;
    return result;
}

std::string AddressText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

int EnvMs(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return 0;
    }
    const long ms = std::strtol(value, nullptr, 10);
    return ms > 0 && ms < 600000 ? static_cast<int>(ms) : 0;
}

uint64_t EnvBytes(const char* name, uint64_t otherwise) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return otherwise;
    }
    const unsigned long long bytes = std::strtoull(value, nullptr, 10);
    return bytes > 0 ? bytes : otherwise;
}

// A chatty server's output: numbered lines, one write each, so a reader of the file sees whole lines.
void PrintChatter() {
    const uint64_t total = EnvBytes("TAMIX_STANDIN_CHATTY_BYTES", 0);
    const uint64_t lineBytes = std::max<uint64_t>(EnvBytes("TAMIX_STANDIN_LINE_BYTES", 100), 16);
    std::string line;
    for (uint64_t done = 0, n = 0; done < total; done += line.size(), ++n) {
        char number[24];
        const int length = std::snprintf(number, sizeof number, "%llu ", static_cast<unsigned long long>(n));
        line.assign(number, static_cast<size_t>(length));
        line.resize(static_cast<size_t>(std::min<uint64_t>(lineBytes, total - done)) - 1, 'c');
        line += '\n';
        size_t at = 0;
        while (at < line.size()) {
            const ssize_t written = ::write(STDOUT_FILENO, line.data() + at, line.size() - at);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return;
            }
            at += static_cast<size_t>(written);
        }
    }
}

void PrintProgress(const char* what) {
    // The real map server adds its clear-line code only on a terminal.
    const char* clearLine = ::isatty(STDOUT_FILENO) ? "\033[K" : "";
    const int steps[] = {10, 55, 100};
    for (int step : steps) {
        Say("%s%s: %d%%%s", step == steps[0] ? "" : "\r", what, step, clearLine);
        ::usleep(20000);
    }
    Say("\n");
}

struct Client {
    int fd;
    int64_t lastMs;
};

class Server {
  public:
    explicit Server(const sockaddr_in& address) : address_(address) {}

    bool Open() {
        const ListenResult result = Listen(address_);
        listener_ = result.fd;
        if (listener_ < 0) {
            Complain("[Error]: bind failed on %s (socket #%d, code %d: %s)!\n", AddressText(address_).c_str(),
                     result.socketNumber, result.error, std::strerror(result.error));
            return false;
        }
        // Port 0 lets the system choose, as with the real ones; a thaw listens on the same port again.
        socklen_t size = sizeof address_;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address_), &size);
        return true;
    }

    const sockaddr_in& Address() const { return address_; }

    // Runs until a signal ends it; the process's exit status.
    int Run() {
        for (;;) {
            std::vector<pollfd> fds;
            fds.push_back({signalPipe[0], POLLIN, 0});
            fds.push_back({listener_, POLLIN, 0});  // a negative fd is skipped by poll
            for (const Client& client : clients_) {
                fds.push_back({client.fd, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), PollTimeoutMs()) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return 1;
            }
            ServeClients(fds);
            if (listener_ >= 0 && fds[1].revents != 0) {
                AcceptAll();
            }
            if (fds[0].revents != 0) {
                const int status = HandleSignals();
                if (status >= 0) {
                    return status;
                }
            }
        }
    }

  private:
    int PollTimeoutMs() const {
        if (clients_.empty()) {
            return -1;
        }
        int64_t earliest = clients_.front().lastMs;
        for (const Client& client : clients_) {
            earliest = std::min(earliest, client.lastMs);
        }
        const int64_t left = earliest + kStallMs - NowMs();
        return left > 0 ? static_cast<int>(left) : 0;
    }

    void ServeClients(const std::vector<pollfd>& fds) {
        const int64_t now = NowMs();
        std::vector<Client> kept;
        for (size_t i = 0; i < clients_.size(); ++i) {
            Client client = clients_[i];
            bool open = now - client.lastMs < kStallMs;
            if (fds[i + 2].revents != 0) {
                char buffer[4096];
                const ssize_t n = ::read(client.fd, buffer, sizeof buffer);
                if (n > 0) {
                    client.lastMs = now;
                    open = true;
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    open = false;
                }
            }
            if (open) {
                kept.push_back(client);
            } else {
                ::close(client.fd);
            }
        }
        clients_ = std::move(kept);
    }

    // Takes every queued connection at once, as a server that was stopped does when it goes on.
    void AcceptAll() {
        for (;;) {
            sockaddr_in peer{};
            socklen_t size = sizeof peer;
            const int fd =
                ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                return;
            }
            char text[INET_ADDRSTRLEN] = "?";
            ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
            switch (guard_.Connection(ntohl(peer.sin_addr.s_addr), NowMs())) {
                case standin::FloodGuard::Verdict::BanNow:
                    Say("[Warning]: connect_check: more than %d connections from %s within %d s, refusing it "
                        "for %d minutes!\n",
                        standin::FloodGuard::kMaxConnections, text,
                        static_cast<int>(standin::FloodGuard::kWindowMs / 1000),
                        static_cast<int>(standin::FloodGuard::kBanMs / 60000));
                    ::close(fd);
                    break;
                case standin::FloodGuard::Verdict::Banned:
                    Say("[Info]: connection from %s refused (banned for flooding).\n", text);
                    ::close(fd);
                    break;
                case standin::FloodGuard::Verdict::Accept:
                    if (clients_.size() < kMaxClients) {
                        clients_.push_back({fd, NowMs()});
                    } else {
                        ::close(fd);
                    }
                    break;
            }
        }
    }

    // The exit status when a signal ends the server, else -1.
    int HandleSignals() {
        char number = 0;
        while (::read(signalPipe[0], &number, 1) == 1) {
            switch (number) {
                case SIGUSR1:
                    if (listener_ >= 0) {
                        ::close(listener_);
                        listener_ = -1;
                        Say("Frozen: not accepting connections.\n");
                    }
                    break;
                case SIGUSR2:
                    if (listener_ < 0) {
                        listener_ = Listen(address_).fd;
                        Say(listener_ >= 0 ? "Thawed: accepting connections again.\n"
                                           : "Cannot listen again.\n");
                    }
                    break;
                case SIGTERM:
                    Say("Shutting down...\n");
                    CloseAll();
                    Say("Saving data... saved\n");
                    return 0;
                case SIGHUP:
                case SIGINT:
                    Say("Ending on signal %d without saving.\n", number);
                    CloseAll();
                    std::signal(number, SIG_DFL);
                    ::raise(number);
                    return 1;
            }
        }
        return -1;
    }

    void CloseAll() {
        if (listener_ >= 0) {
            ::close(listener_);
            listener_ = -1;
        }
        for (const Client& client : clients_) {
            ::close(client.fd);
        }
        clients_.clear();
    }

    sockaddr_in address_;
    int listener_ = -1;
    std::vector<Client> clients_;
    standin::FloodGuard guard_;
};

}  // namespace

int main(int, char** argv) {
    const std::string name = OwnName(argv[0]);
    const standin::Role* role = standin::RoleOf(name);
    if (role == nullptr) {
        Complain("%s: name me login-server, char-server or map-server\n", name.c_str());
        return 2;
    }

    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGUSR1, SIGUSR2, SIGHUP, SIGINT, SIGTERM}) {
        sigaction(number, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);

    Say("Stand-in %s server (pid %d)\n", role->name, ::getpid());
    const std::optional<standin::ServerConf> conf = standin::ReadServerConf(role->conf);
    if (!conf) {
        Complain("[Error]: File not found: %s\n", role->conf);
        return 1;
    }
    for (const std::string& skipped : conf->skippedImports) {
        Say("[Warning]: File not found: %s (import skipped)\n", skipped.c_str());
    }
    Say("Done reading '%s'.\n", role->conf);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(conf->Port(role->portKey).value_or(role->defaultPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string host = conf->Host("bind_ip");
    if (!host.empty() && !Resolve(host, address.sin_addr)) {
        Complain("[Error]: bind_ip '%s' is not an address.\n", host.c_str());
        return 1;
    }

    if (std::string(role->name) == "map") {
        PrintProgress("Loading NPCs");
    }
    if (const int delay = EnvMs("TAMIX_STANDIN_LISTEN_DELAY_MS"); delay > 0) {
        ::usleep(static_cast<useconds_t>(delay) * 1000);
    }
    Server server(address);
    if (!server.Open()) {
        return 1;
    }
    Say("The %s-server is ready (listening on %s).\n", role->name, AddressText(server.Address()).c_str());
    PrintChatter();
    return server.Run();
}
