#include "control/control_server.h"

#include <algorithm>
#include <exception>

#include "base/monotonic.h"

// What the control channel does the same on every system: the lines and their answers, the idle
// connections, the close; the transport is the system's (control/unix, control/win32).
namespace control {

void ControlServer::Close() {
    if (inService_) {
        closeRequested_ = true;
    } else {
        CloseNow();
    }
}

void ControlServer::RunLines(Client& client) {
    std::size_t start = 0;
    for (std::size_t end; (end = client.in.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = client.in.substr(start, end - start);
        if (client.discarding) {
            client.discarding = false;  // the end of the refused line
            continue;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        Answer answer;
        if (line.size() > kMaxLineBytes) {
            answer = {"refused: a command line may be at most " + std::to_string(kMaxLineBytes) + " bytes\n",
                      1};
        } else {
            try {
                answer = handler_(line);
            } catch (const std::exception& e) {
                answer = {std::string("refused: the command failed: ") + e.what() + "\n", 1};
            } catch (...) {
                answer = {"refused: the command failed\n", 1};
            }
        }
        client.out += FrameAnswer(answer);
        if (closeRequested_) {
            break;
        }
    }
    client.in.erase(0, start);
    if (client.in.size() > kMaxLineBytes) {
        if (!client.discarding) {
            client.out += FrameAnswer(
                {"refused: a command line may be at most " + std::to_string(kMaxLineBytes) + " bytes\n", 1});
            client.discarding = true;
        }
        client.in.clear();
    } else if (client.discarding) {
        client.in.clear();
    }
}

int64_t ControlServer::NowMs() const {
    return clockMs_ ? clockMs_() : base::MonotonicMs();
}

std::optional<int64_t> ControlServer::DropIdle(int64_t nowMs) {
    std::optional<int64_t> next;
    for (auto it = clients_.begin(); it != clients_.end();) {
        const int64_t idle = nowMs - it->second.activeMs;
        if (idle >= kIdleMs) {
            const uint64_t id = (it++)->first;
            DropClient(id);
            continue;
        }
        next = std::min(next.value_or(kIdleMs), kIdleMs - idle);
        ++it;
    }
    return next;
}

}  // namespace control
