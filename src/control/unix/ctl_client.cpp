#include "control/ctl_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "base/text.h"
#include "control/control_paths.h"
#include "control/control_protocol.h"
#include "control/ctl_request.h"
#include "control/unix/unique_fd.h"

namespace control {

namespace {

constexpr const char* kPrefix = kCtlPrefix;

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A streaming answer: its text, then every line the launcher sends as it comes, until it ends
// the connection (the launcher ended) or out can no longer be written to.
int FollowStream(int socket, const std::string& text, std::string pending, std::ostream& out, bool terminal) {
    const auto write = [&](const std::string& bytes) {
        out << (terminal ? base::ShowControlCharacters(bytes) : bytes);
        out.flush();
        return static_cast<bool>(out);
    };
    if (!write(text) || !write(pending)) {
        return kCtlDone;
    }
    char buffer[16384];
    while (true) {
        const ssize_t n = ::recv(socket, buffer, sizeof(buffer), 0);
        if (n > 0) {
            if (!write(std::string(buffer, static_cast<std::size_t>(n)))) {
                return kCtlDone;
            }
        } else if (n == 0) {
            return kCtlDone;
        } else if (errno == EAGAIN || errno == EINTR) {
            pollfd watch{socket, POLLIN, 0};
            ::poll(&watch, 1, -1);
        } else {
            return kCtlDone;
        }
    }
}

}  // namespace

int RunCtl(const std::string& rootOrKey, const std::vector<std::string>& words, std::ostream& out,
           std::ostream& err, const CtlOptions& options) {
    CtlRequest request;
    if (const int refused = PrepareCtlRequest(rootOrKey, words, err, options, request); refused != kCtlDone) {
        return refused;
    }
    std::string line = request.line;
    const std::string& key = request.key;
    const std::string& target = request.target;
    const std::string path = SocketPath(key);
    if (path.empty()) {
        err << kPrefix
            << "XDG_RUNTIME_DIR is not set, so no launcher can be reached (set it as the "
               "launcher had it, usually /run/user/$(id -u))\n";
        return kCtlNoLauncher;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path)) {
        err << kPrefix << "the control socket path is too long: " << path << "\n";
        return kCtlNoLauncher;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    const auto deadline = Clock::now() + std::chrono::milliseconds(options.timeoutMs);
    const auto noAnswer = [&]() {
        err << kPrefix << "the launcher of " << target << " did not answer within "
            << options.timeoutMs / 1000.0 << " s\n";
        return kCtlNoLauncher;
    };
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        err << kPrefix << "cannot create a socket: " << std::strerror(errno) << "\n";
        return kCtlNoLauncher;
    }
    // A full backlog (a launcher too busy to accept) gives EAGAIN here: try again until the deadline.
    while (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        const int why = errno;
        if (why == EINTR) {
            continue;
        }
        if (why == EAGAIN) {
            if (MsLeft(deadline) == 0) {
                return noAnswer();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (why == EACCES || why == EPERM) {
            err << kPrefix << "permission denied: " << path
                << " belongs to another user (a launcher may be controlled only by its own user or root)\n";
            return kCtlRefused;
        }
        err << kPrefix << "no launcher runs for " << target << " (" << path << ": " << std::strerror(why)
            << ")\n";
        return kCtlNoLauncher;
    }

    line += '\n';
    std::size_t sent = 0;
    std::string received;
    Answer answer;
    std::size_t answerBytes = 0;
    bool sending = true;
    while (true) {
        pollfd watch{socket.get(), static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
        const int ready = ::poll(&watch, 1, MsLeft(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return noAnswer();
        }
        if (sending && (watch.revents & POLLOUT)) {
            const ssize_t n = ::send(socket.get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                sending = sent < line.size();
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                sending = false;  // refused at the door: its answer may be waiting to be read
            }
        }
        if (watch.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[16384];
            const ssize_t n = ::recv(socket.get(), buffer, sizeof(buffer), 0);
            if (n > 0) {
                received.append(buffer, static_cast<std::size_t>(n));
                const std::size_t used = ParseAnswer(received, answer);
                if (used == std::string::npos) {
                    err << kPrefix << "the launcher's answer could not be read\n";
                    return kCtlNoLauncher;
                }
                if (used > 0) {
                    answerBytes = used;
                    break;
                }
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                err << kPrefix << "the launcher of " << target << " ended the connection without answering\n";
                return kCtlNoLauncher;
            }
        }
    }
    if (answer.status == 0 && !answer.stream.empty()) {
        return FollowStream(socket.get(), answer.text, received.substr(answerBytes), out,
                            options.outIsTerminal);
    }
    if (answer.status == 0) {
        PrintCtlText(out, answer.text, options.outIsTerminal);
        return kCtlDone;
    }
    PrintCtlText(err, answer.text, options.errIsTerminal);
    return kCtlRefused;
}

}  // namespace control
