// A stand-in for one eAthena server, for the demo and the tests. Its role comes from its own file
// name (login-server, char-server, map-server); it reads its port from the same configuration keys
// the launcher reads, listens on 127.0.0.1, prints a few console lines and then accepts and drops
// connections. SIGUSR1 closes the listening socket (a freeze), SIGUSR2 opens it again, SIGHUP,
// SIGINT and SIGTERM end it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int number) {
    const int saved = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] ssize_t ignored = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

struct Role {
    const char* name;
    const char* conf;
    const char* key;
    int defaultPort;
};

constexpr Role kRoles[] = {
    {"login", "conf/char_athena.conf", "login_port:", 6900},
    {"char", "conf/char_athena.conf", "char_port:", 6121},
    {"map", "conf/map_athena.conf", "map_port:", 5121},
};

std::string OwnPath(const char* argv0) {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) {
        return std::string(buffer, static_cast<size_t>(n));
    }
    return argv0;
}

std::string BaseName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}
std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The launcher's rule: a line that begins with the key; the last such line wins.
int ReadPort(const std::string& file, const std::string& key, int port) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind(key, 0) == 0) {
            char* end = nullptr;
            const long value = std::strtol(line.c_str() + key.size(), &end, 10);
            if (end != line.c_str() + key.size() && value > 0 && value < 65536) {
                port = static_cast<int>(value);
            }
        }
    }
    return port;
}

int Listen(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

}  // namespace

int main(int, char** argv) {
    const std::string self = OwnPath(argv[0]);
    const std::string name = BaseName(argv[0] != nullptr && *argv[0] ? std::string(argv[0]) : self);
    const Role* role = nullptr;
    for (const Role& r : kRoles) {
        if (name.find(r.name) != std::string::npos) {
            role = &r;
            break;
        }
    }
    if (role == nullptr) {
        std::fprintf(stderr, "%s: name me login-server, char-server or map-server\n", name.c_str());
        return 2;
    }
    const int port = ReadPort(Folder(self) + "/" + role->conf, role->key, role->defaultPort);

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

    Say("Stand-in %s server (pid %d)\n", role->name, static_cast<int>(::getpid()));
    for (int percent = 0; percent <= 100; percent += 25) {
        Say("\rLoading data... %3d%%", percent);
        ::usleep(20000);
    }
    Say("\n");
    int listener = Listen(port);
    if (listener < 0) {
        Say("Cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
        return 1;
    }
    Say("The %s-server is ready (listening on 127.0.0.1:%d).\n", role->name, port);

    for (;;) {
        pollfd fds[2] = {{signalPipe[0], POLLIN, 0}, {listener, POLLIN, 0}};
        const nfds_t count = listener >= 0 ? 2 : 1;
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return 1;
        }
        if (fds[0].revents != 0) {
            char number = 0;
            while (::read(signalPipe[0], &number, 1) == 1) {
                if (number == SIGUSR1 && listener >= 0) {
                    ::close(listener);
                    listener = -1;
                    Say("Frozen: not accepting connections.\n");
                } else if (number == SIGUSR2 && listener < 0) {
                    listener = Listen(port);
                    Say(listener >= 0 ? "Thawed: accepting connections again.\n" : "Cannot listen again.\n");
                } else if (number == SIGHUP || number == SIGINT || number == SIGTERM) {
                    Say("Shutting down.\n");
                    return 0;
                }
            }
        }
        if (count == 2 && listener >= 0 && fds[1].revents != 0) {
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                ::close(client);
            }
        }
    }
}
