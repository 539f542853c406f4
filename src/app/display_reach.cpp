#include "app/display_reach.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace tamix {
namespace {

// Connects to a Unix socket by path, or in the abstract namespace when abstract is set.
bool Answers(std::string_view name, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (name.empty() || name.size() + offset >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path + offset, name.data(), name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return true;  // nothing tells; let Qt try
    }
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size());
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return answered;
}

// A display's TCP port that connects within the time; an X server far away may take a moment.
constexpr int kTcpWaitMs = 3000;

bool ConnectsWithin(const addrinfo& address, int waitMs) {
    const int fd =
        ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
    if (fd < 0) {
        return false;
    }
    bool connected = ::connect(fd, address.ai_addr, address.ai_addrlen) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd wait{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        connected = ::poll(&wait, 1, waitMs) == 1 &&
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    ::close(fd);
    return connected;
}

// Whether host accepts connections on port, at any of its addresses.
bool TcpAnswers(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return false;
    }
    bool answered = false;
    for (const addrinfo* at = found; at != nullptr && !answered; at = at->ai_next) {
        answered = ConnectsWithin(*at, kTcpWaitMs);
    }
    ::freeaddrinfo(found);
    return answered;
}

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

enum class Reach { Answers, Silent, Unknown };

// ":N", ":N.S" and "unix:N" are this machine's X server N on its Unix socket (abstract, as Xorg
// listens, or the file); "host:N.S" (ssh forwards as localhost:N) is TCP port 6000 + N on host.
// Other forms (DECnet's "host::N", a launchd path) are Qt's to judge.
Reach X11(std::string_view display) {
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos) {
        return Reach::Unknown;
    }
    std::string_view host = display.substr(0, colon);
    std::string_view number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.size() > 5 ||
        number.find_first_not_of("0123456789") != std::string_view::npos ||
        (!host.empty() && host.back() == ':')) {
        return Reach::Unknown;
    }
    if (host.empty() || host == "unix") {
        const std::string socket = "/tmp/.X11-unix/X" + std::string(number);
        return Answers(socket, true) || Answers(socket, false) ? Reach::Answers : Reach::Silent;
    }
    if (host.rfind("tcp/", 0) == 0) {
        host.remove_prefix(4);
    } else if (host.find('/') != std::string_view::npos) {
        return Reach::Unknown;
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const int port = 6000 + std::stoi(std::string(number));
    if (host.empty() || port > 65535) {
        return Reach::Silent;
    }
    return TcpAnswers(std::string(host), port) ? Reach::Answers : Reach::Silent;
}

Reach Wayland(std::string_view display) {
    if (display.front() == '/') {
        return Answers(display, false) ? Reach::Answers : Reach::Silent;
    }
    const char* runtime = Variable("XDG_RUNTIME_DIR");
    if (runtime == nullptr) {
        return Reach::Silent;  // where the compositor's socket would be is not known
    }
    return Answers(std::string(runtime) + "/" + std::string(display), false) ? Reach::Answers : Reach::Silent;
}

}  // namespace

std::optional<std::string> UnreachableDisplay() {
    if (Variable("QT_QPA_PLATFORM") != nullptr) {
        return std::nullopt;
    }
    const char* wayland = Variable("WAYLAND_DISPLAY");
    const char* x11 = Variable("DISPLAY");
    std::vector<std::string> silent;
    for (const auto& [name, value, reach] :
         {std::tuple{"WAYLAND_DISPLAY", wayland, wayland ? Wayland(wayland) : Reach::Silent},
          std::tuple{"DISPLAY", x11, x11 ? X11(x11) : Reach::Silent}}) {
        if (value == nullptr) {
            continue;
        }
        if (reach != Reach::Silent) {
            return std::nullopt;
        }
        silent.push_back(std::string(name) + "=" + value);
    }
    if (silent.empty()) {
        return std::nullopt;
    }
    if (silent.size() == 1) {
        return "the display " + silent[0] + " does not answer";
    }
    return "neither the display " + silent[0] + " nor " + silent[1] + " answers";
}

}  // namespace tamix
