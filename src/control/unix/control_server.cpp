#include "control/control_server.h"

#include "base/monotonic.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <vector>

#include "control/control_paths.h"

namespace control {

namespace {

constexpr uint64_t kListenerId = 0;
constexpr std::size_t kReadChunk = 64 * 1024;

std::string ErrnoText(int error) {
    return std::strerror(error);
}

// The socket folder is made 0700 and must be a real folder of this user: a link or a folder of
// someone else could hand our commands to them.
bool PrepareFolder(const std::string& folder, std::string& error) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + folder + ": " + ErrnoText(errno);
        return false;
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        error = "cannot read " + folder + ": " + ErrnoText(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = folder + " is not a folder";
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        error = folder + " belongs to another user";
        return false;
    }
    if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
        error = "cannot make " + folder + " private: " + ErrnoText(errno);
        return false;
    }
    return true;
}

void SendBestEffort(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

}  // namespace

ControlServer::ControlServer(Handler handler) : handler_(std::move(handler)) {}

ControlServer::~ControlServer() {
    CloseNow();
}

bool ControlServer::Listening() const {
    return listenFd_ >= 0;
}

base::Waitable ControlServer::Waitable() const {
    return base::Waitable(pollFd_);
}

bool ControlServer::Listen(const std::string& settingsKey, std::string& error) {
    if (Listening()) {
        error = "already listening on " + socketPath_;
        return false;
    }
    const std::string folder = SocketFolder();
    if (folder.empty()) {
        error = "XDG_RUNTIME_DIR is not set, so there is no private folder for the control socket";
        return false;
    }
    if (!LooksLikeSettingsKey(settingsKey)) {
        error = "'" + settingsKey + "' is not a settings key";
        return false;
    }
    const std::string path = control::SocketPath(settingsKey);
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path)) {
        error = "the control socket path is too long: " + path;
        return false;
    }
    if (!PrepareFolder(folder, error)) {
        return false;
    }
    // The lock, held while this launcher lives, tells a live launcher's socket from a stale one
    // without a race between two launchers starting at once. Close-on-exec, or the servers we
    // start would hold it after we end.
    const std::string lockPath = path.substr(0, path.size() - 5) + ".lock";
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        error = "cannot open " + lockPath + ": " + ErrnoText(errno);
        return false;
    }
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        ::close(lockFd);
        error = why == EWOULDBLOCK ? "another launcher already listens on " + path
                                   : "cannot lock " + lockPath + ": " + ErrnoText(why);
        return false;
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            ::close(lockFd);
            error = path + " exists and is not a socket; it was left alone";
            return false;
        }
        ::unlink(path.c_str());  // left by a launcher that has ended
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ::close(lockFd);
        error = "cannot create a socket: " + ErrnoText(errno);
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // The folder is 0700 already; the socket is made 0600 before it accepts anyone.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        error = "cannot listen on " + path + ": " + ErrnoText(errno);
        ::close(fd);
        ::unlink(path.c_str());
        ::close(lockFd);
        return false;
    }
    const int poll = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kListenerId;
    if (poll < 0 || ::epoll_ctl(poll, EPOLL_CTL_ADD, fd, &event) != 0) {
        error = "cannot watch the control socket: " + ErrnoText(errno);
        if (poll >= 0) {
            ::close(poll);
        }
        ::close(fd);
        ::unlink(path.c_str());
        ::close(lockFd);
        return false;
    }
    listenFd_ = fd;
    pollFd_ = poll;
    lockFd_ = lockFd;
    socketPath_ = path;
    closeRequested_ = false;
    return true;
}

void ControlServer::CloseNow() {
    for (auto& [id, client] : clients_) {
        // A command that came too late to run still gets an answer, not a closed connection.
        char buffer[4096];
        const ssize_t n = client.readClosed ? 0 : ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            client.in.append(buffer, static_cast<std::size_t>(n));
        }
        if (client.in.find('\n') != std::string::npos) {
            client.out += FrameAnswer({"refused: the launcher is ending, the command was not run\n", 1});
        }
        SendBestEffort(client.fd, client.out);
        ::close(client.fd);
    }
    clients_.clear();
    if (listenFd_ >= 0) {
        // Removed while the lock is still held, so it cannot be a newer launcher's socket.
        ::unlink(socketPath_.c_str());
        ::close(listenFd_);
        listenFd_ = -1;
    }
    if (pollFd_ >= 0) {
        ::close(pollFd_);
        pollFd_ = -1;
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    closeRequested_ = false;
}

void ControlServer::Service() {
    if (inService_ || pollFd_ < 0) {
        return;
    }
    inService_ = true;
    epoll_event events[32];
    const int count = ::epoll_wait(pollFd_, events, 32, 0);
    for (int i = 0; i < count && !closeRequested_; ++i) {
        const uint64_t id = events[i].data.u64;
        if (id == kListenerId) {
            AcceptClients();
            continue;
        }
        auto found = clients_.find(id);
        if (found == clients_.end()) {
            continue;  // dropped earlier in this round
        }
        Client& client = found->second;
        if ((events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) && !client.readClosed) {
            if (!ReadClient(id, client)) {
                continue;
            }
        }
        FlushClient(id, client);
    }
    inService_ = false;
    if (closeRequested_) {
        CloseNow();
    }
}

void ControlServer::AcceptClients() {
    for (int round = 0; round < 16; ++round) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;  // nothing more waiting, or out of descriptors for now
        }
        ucred peer{};
        socklen_t size = sizeof(peer);
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
            ::close(fd);
            continue;
        }
        const uid_t self = ::geteuid();
        if (peer.uid != self && peer.uid != 0) {
            SendBestEffort(fd, FrameAnswer({"refused: only user " + std::to_string(self) +
                                                " and root may control this launcher, not user " +
                                                std::to_string(peer.uid) + "\n",
                                            1}));
            ::close(fd);
            continue;
        }
        if (clients_.size() >= kMaxClients) {
            SendBestEffort(fd, FrameAnswer({"refused: too many control connections at once\n", 1}));
            ::close(fd);
            continue;
        }
        const uint64_t id = nextId_++;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = id;
        if (::epoll_ctl(pollFd_, EPOLL_CTL_ADD, fd, &event) != 0) {
            ::close(fd);
            continue;
        }
        Client client;
        client.fd = fd;
        client.watched = EPOLLIN;
        client.activeMs = NowMs();
        clients_.emplace(id, std::move(client));
    }
}

bool ControlServer::ReadClient(uint64_t id, Client& client) {
    char buffer[kReadChunk];
    const ssize_t n = ::recv(client.fd, buffer, sizeof(buffer), 0);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return true;
        }
        DropClient(id);
        return false;
    }
    if (n == 0) {
        // The complete lines it sent are answered; a line cut off by the end is not run.
        client.readClosed = true;
        RunLines(client);
        client.in.clear();
        WatchClient(id, client);
        return true;
    }
    client.activeMs = NowMs();
    client.in.append(buffer, static_cast<std::size_t>(n));
    RunLines(client);
    if (client.out.size() > kMaxPendingBytes) {
        DropClient(id);
        return false;
    }
    return true;
}

bool ControlServer::FlushClient(uint64_t id, Client& client) {
    while (!client.out.empty()) {
        const ssize_t n =
            ::send(client.fd, client.out.data(), client.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            client.activeMs = NowMs();
            client.out.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            DropClient(id);  // gone before it read its answer; the command has run regardless
            return false;
        }
    }
    if (client.out.empty() && client.readClosed) {
        DropClient(id);
        return false;
    }
    WatchClient(id, client);
    return true;
}

// Reads while the client may still send; writes are watched only while an answer waits, so a
// client that has finished sending does not wake the loop over and over.
void ControlServer::WatchClient(uint64_t id, Client& client) {
    const uint32_t wanted = (client.readClosed ? 0u : static_cast<uint32_t>(EPOLLIN)) |
                            (client.out.empty() ? 0u : static_cast<uint32_t>(EPOLLOUT));
    if (wanted == client.watched) {
        return;
    }
    epoll_event event{};
    event.events = wanted;
    event.data.u64 = id;
    ::epoll_ctl(pollFd_, EPOLL_CTL_MOD, client.fd, &event);
    client.watched = wanted;
}

void ControlServer::DropClient(uint64_t id) {
    auto found = clients_.find(id);
    if (found == clients_.end()) {
        return;
    }
    ::epoll_ctl(pollFd_, EPOLL_CTL_DEL, found->second.fd, nullptr);
    ::close(found->second.fd);
    clients_.erase(found);
}

}  // namespace control
