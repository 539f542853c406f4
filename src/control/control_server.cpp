#include "control/control_server.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "base/monotonic.h"

// What the control channel does the same on every system: the lines and their answers, the idle
// connections, the streams, the close; the transport is the system's (control/unix, control/win32).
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
        if (answer.status == 0 && !answer.stream.empty()) {
            client.stream = answer.stream;
            start = client.in.size();  // what it sent behind the command is not run
            break;
        }
        if (closeRequested_) {
            break;
        }
    }
    client.in.erase(0, std::min(start, client.in.size()));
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
        if (!it->second.stream.empty()) {
            ++it;  // a stream's reader waits for lines on purpose
            continue;
        }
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

void ControlServer::Publish(const std::string& stream, const std::string& line) {
    std::vector<uint64_t> written;
    for (auto& [id, client] : clients_) {
        if (client.stream != stream) {
            continue;
        }
        std::string notice;
        if (client.dropped > 0) {
            notice = dropNotice_ ? dropNotice_(stream, client.dropped)
                                 : "(" + std::to_string(client.dropped) +
                                       " lines dropped: the reader was too slow)\n";
        }
        if (client.out.size() + notice.size() + line.size() > kMaxStreamBytes) {
            ++client.dropped;
            continue;
        }
        client.out += notice;
        client.out += line;
        client.dropped = 0;
        written.push_back(id);
    }
    for (const uint64_t id : written) {
        auto found = clients_.find(id);
        if (found == clients_.end()) {
            continue;
        }
        // Inside Service the round's own flush (or the next one) writes it; the loop is never held.
        if (inService_) {
            WatchClient(id, found->second);
        } else {
            FlushClient(id, found->second);
        }
    }
}

std::size_t ControlServer::StreamCount(const std::string& stream) const {
    return static_cast<std::size_t>(std::count_if(
        clients_.begin(), clients_.end(), [&](const auto& entry) { return entry.second.stream == stream; }));
}

}  // namespace control
