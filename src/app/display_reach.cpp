#include "app/display_reach.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstddef>
#include <cstring>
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

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

enum class Reach { Answers, Silent, Unknown };

// ":N", ":N.S" and "unix:N" are this machine's X server N; other forms (a host, ssh forwarding on
// localhost:N, a launchd path) are Qt's to judge.
Reach X11(std::string_view display) {
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos) {
        return Reach::Unknown;
    }
    const std::string_view host = display.substr(0, colon);
    std::string_view number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if ((!host.empty() && host != "unix") || number.empty() ||
        number.find_first_not_of("0123456789") != std::string_view::npos) {
        return Reach::Unknown;
    }
    const std::string socket = "/tmp/.X11-unix/X" + std::string(number);
    return Answers(socket, true) || Answers(socket, false) ? Reach::Answers : Reach::Silent;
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
    for (const auto& [name, value, reach] : {std::tuple{"WAYLAND_DISPLAY", wayland, wayland ? Wayland(wayland) : Reach::Silent},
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
