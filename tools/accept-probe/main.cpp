// Measures how long after a given moment servers on 127.0.0.1 take connections again, for the
// side-by-side benchmark (scripts/bench-peers). A connection counts only once the server has taken
// it from its listening socket: a stopped server still completes handshakes in the kernel, which
// shows them in /proc/net/tcp without a socket inode until they are accepted.
//   accept-probe SINCE_US BOUND_MS [--gone PID] PORT...
// SINCE_US is a wall-clock time in microseconds (bash's EPOCHREALTIME without its dot). With
// --gone, no connection is tried before PID has ended, so a frozen server's queue never fills up
// because of the measurement. Prints the milliseconds from SINCE_US until every port has taken one
// connection, or "never" (status 1) when BOUND_MS passes first.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int64_t kRetryUs = 5000;
constexpr int64_t kConnectBoundUs = 1000000;
constexpr int64_t kTickUs = 2000;

int64_t NowUs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

bool Ended(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' ||
           line[close + 2] == 'X';
}

uint16_t LocalPort(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

// Whether the server side of the connection from clientPort to serverPort has a socket inode.
bool Accepted(uint16_t serverPort, uint16_t clientPort) {
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::getline(tcp, line);
    char local[64], remote[64];
    unsigned state = 0;
    unsigned long inode = 0;
    while (std::getline(tcp, line)) {
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
        if (std::sscanf(line.c_str(), " %*s %63s %63s %x %*s %*s %*s %*s %*s %lu", local, remote, &state,
                        &inode) != 4) {
            continue;
        }
        const char* lp = std::strchr(local, ':');
        const char* rp = std::strchr(remote, ':');
        if (lp == nullptr || rp == nullptr) {
            continue;
        }
        if (std::strtoul(lp + 1, nullptr, 16) == serverPort &&
            std::strtoul(rp + 1, nullptr, 16) == clientPort) {
            return inode != 0;
        }
    }
    return false;
}

struct Target {
    uint16_t port = 0;
    int fd = -1;
    bool connected = false;
    int64_t stepUs = 0;  // when the current attempt began, or when the next one may begin
    int64_t doneUs = -1;
};

void Drop(Target& target, int64_t now) {
    ::close(target.fd);
    target.fd = -1;
    target.connected = false;
    target.stepUs = now + kRetryUs;
}

void Step(Target& target, int64_t now) {
    if (target.fd < 0) {
        if (now < target.stepUs) {
            return;
        }
        target.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(target.port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        target.stepUs = now;
        if (::connect(target.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            target.connected = true;
        } else if (errno != EINPROGRESS) {
            Drop(target, now);
        }
        return;
    }
    pollfd pfd{target.fd, static_cast<short>(target.connected ? POLLIN : POLLOUT), 0};
    ::poll(&pfd, 1, 0);
    if (!target.connected) {
        if (pfd.revents != 0) {
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(target.fd, SOL_SOCKET, SO_ERROR, &error, &size);
            if (error != 0) {
                Drop(target, now);
                return;
            }
            target.connected = true;
        } else if (now - target.stepUs > kConnectBoundUs) {
            Drop(target, now);  // a full queue drops the handshake
        }
        return;
    }
    if (Accepted(target.port, LocalPort(target.fd))) {
        target.doneUs = now;
        ::close(target.fd);
        target.fd = -1;
        return;
    }
    if (pfd.revents != 0) {
        char byte;
        const ssize_t n = ::recv(target.fd, &byte, 1, 0);
        if (n == 0) {
            target.doneUs = now;  // taken and closed again: the server is accepting
            ::close(target.fd);
            target.fd = -1;
        } else if (n < 0 && errno != EAGAIN) {
            Drop(target, now);  // reset: its listener went away with it
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: accept-probe SINCE_US BOUND_MS [--gone PID] PORT...\n");
        return 2;
    }
    const int64_t since = std::strtoll(argv[1], nullptr, 10);
    const int64_t bound = std::strtoll(argv[2], nullptr, 10) * 1000;
    long gone = 0;
    std::vector<Target> targets;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gone") == 0 && i + 1 < argc) {
            gone = std::strtol(argv[++i], nullptr, 10);
            continue;
        }
        const long port = std::strtol(argv[i], nullptr, 10);
        if (port <= 0 || port > 65535) {
            std::fprintf(stderr, "accept-probe: not a port: %s\n", argv[i]);
            return 2;
        }
        Target target;
        target.port = static_cast<uint16_t>(port);
        targets.push_back(target);
    }
    for (;;) {
        const int64_t now = NowUs();
        if (now - since > bound) {
            std::printf("never\n");
            return 1;
        }
        if (gone > 0 && !Ended(gone)) {
            ::usleep(kTickUs);
            continue;
        }
        gone = 0;
        int64_t last = 0;
        bool all = true;
        for (Target& target : targets) {
            if (target.doneUs < 0) {
                Step(target, now);
            }
            all = all && target.doneUs >= 0;
            last = std::max(last, target.doneUs);
        }
        if (all) {
            std::printf("%.1f\n", static_cast<double>(last - since) / 1000.0);
            return 0;
        }
        ::usleep(kTickUs);
    }
}
