#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/waitable.h"
#include "control/control_protocol.h"

namespace control {

// The launcher's end of the control channel, named by the settings key, that same-user (or root, or
// on Windows SYSTEM and the administrators) clients send command lines to: a Unix stream socket in
// SocketFolder(), or on Windows the named pipe PipeName(). Nothing here blocks: the owner's event
// loop watches Waitable() for reading and calls Service() when it is readable. The listening and
// client ends, and a slow client's wait to be written to, are behind that one waitable (an epoll set;
// on Windows one event that every overlapped operation sets), so the loop sees one source however
// many clients there are.
// Single-threaded; the handler runs inside Service() and may call Close(), but must not destroy
// the server.
class ControlServer {
  public:
    using Handler = std::function<Answer(const std::string& line)>;

    explicit ControlServer(Handler handler);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Listens for the launcher with this settings key. A socket left by a launcher that has ended is
    // replaced; while another launcher listens there, this fails. On failure error says why.
    bool Listen(const std::string& settingsKey, std::string& error);
    // Answers what is already written, then closes every connection and removes the socket.
    void Close();

    bool Listening() const;
    // The socket's path, or on Windows the pipe's name.
    const std::string& SocketPath() const { return socketPath_; }
    // Readable when Service() has work; invalid while not listening.
    base::Waitable Waitable() const;
    // Accepts, reads, runs complete lines through the handler and writes the answers, as far as
    // that can be done without waiting.
    void Service();
    std::size_t ClientCount() const { return clients_.size(); }
    // Closes the connections that sent and got nothing for kIdleMs (a forgotten client would hold
    // one of the kMaxClients places for ever); the milliseconds until the next one may be, nullopt
    // without connections. nowMs: a monotonic clock.
    std::optional<int64_t> DropIdle(int64_t nowMs);
    // The monotonic clock the idle times are told by (the loop's); the system's by default.
    void SetClock(std::function<int64_t()> clockMs) { clockMs_ = std::move(clockMs); }

    static constexpr std::size_t kMaxClients = 64;
    static constexpr int64_t kIdleMs = 30000;
    // A client that has this much unread answer text is dropped.
    static constexpr std::size_t kMaxPendingBytes = 4u * 1024 * 1024;

  private:
    struct Client {
        int fd = -1;
        std::string in;
        std::string out;
        bool discarding = false;  // inside a refused over-long line, up to its end
        bool readClosed = false;  // the client sent all it will send
        uint32_t watched = 0;     // the events epoll reports for it
        int64_t activeMs = 0;     // when it last sent or was sent something
    };

    void AcceptClients();
    // false when the client was dropped
    bool ReadClient(uint64_t id, Client& client);
    void RunLines(Client& client);
    bool FlushClient(uint64_t id, Client& client);
    void WatchClient(uint64_t id, Client& client);
    void DropClient(uint64_t id);
    int64_t NowMs() const;
    void CloseNow();

    Handler handler_;
    std::function<int64_t()> clockMs_;
    std::string socketPath_;
    int listenFd_ = -1;
    int pollFd_ = -1;
    int lockFd_ = -1;
    std::map<uint64_t, Client> clients_;
    uint64_t nextId_ = 1;
    bool inService_ = false;
    bool closeRequested_ = false;
    // The named pipes and their overlapped I/O on Windows (the descriptors above are the socket's).
    struct Pipes;
    std::shared_ptr<Pipes> pipes_;
};

}  // namespace control
