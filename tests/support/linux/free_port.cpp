#include "support/free_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <random>

namespace tamix::testing {
namespace {

// Test programs run side by side and each picks its ports at random: a name in the abstract socket
// namespace, held until this process ends, keeps a port to the first program that chose it.
bool Reserve(uint16_t port) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return true;  // nothing to reserve with; the bind check below still applies
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int n =
        std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "tamix-test-port-%u", port);
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0) {
        ::close(fd);
        return false;
    }
    return true;  // the descriptor stays open on purpose
}

bool Bindable(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

}  // namespace

uint16_t FreePort() {
    static std::mt19937 random(std::random_device{}());
    for (;;) {
        const auto port = static_cast<uint16_t>(std::uniform_int_distribution<int>(20000, 31999)(random));
        if (Reserve(port) && Bindable(port)) {
            return port;
        }
    }
}

}  // namespace tamix::testing
