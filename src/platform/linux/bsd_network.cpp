#include "platform/linux/bsd_network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {
namespace {

constexpr int32_t kWsaVersionNotSupported = 10092;

// Service flags of Winsock's protocol information (XP1_*).
constexpr uint32_t kConnectionless = 1u << 0;
constexpr uint32_t kGuaranteedDelivery = 1u << 1;
constexpr uint32_t kGuaranteedOrder = 1u << 2;
constexpr uint32_t kMessageOriented = 1u << 3;
constexpr uint32_t kGracefulClose = 1u << 5;
constexpr uint32_t kExpeditedData = 1u << 6;
constexpr uint32_t kSupportBroadcast = 1u << 9;
constexpr uint32_t kSupportMultipoint = 1u << 10;
constexpr uint32_t kIfsHandles = 1u << 17;
constexpr uint32_t kMatchesProtocolZero = 1u << 3;  // PFL_MATCHES_PROTOCOL_ZERO

}  // namespace

BsdNetwork::~BsdNetwork() {
    for (const auto& [s, socket] : sockets_) {
        ::close(s);
    }
    if (diag_ >= 0) {
        ::close(diag_);
    }
}

bool BsdNetwork::SetNonBlocking(int32_t s, OpenSocket& socket, bool on) {
    const int flags = on ? socket.flags | O_NONBLOCK : socket.flags & ~O_NONBLOCK;
    if (flags == socket.flags) {
        return true;
    }
    if (::fcntl(s, F_SETFL, flags) < 0) {
        return false;
    }
    socket.flags = flags;
    return true;
}

ConnectProgress BsdNetwork::StartConnect(int32_t s, const SockAddrIn& address) {
    const auto found = sockets_.find(s);
    if (found == sockets_.end() || address.Family != AF_INET) {
        return ConnectProgress::Failed;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = address.PortNetworkOrder;
    sa.sin_addr.s_addr = address.AddrNetworkOrder;
    if (!SetNonBlocking(s, found->second, true)) {
        return ConnectProgress::Failed;
    }
    if (::connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) {
        return ConnectProgress::Connected;
    }
    return errno == EINPROGRESS || errno == EINTR ? ConnectProgress::Pending : ConnectProgress::Failed;
}

ConnectProgress BsdNetwork::ConnectProgressOf(int32_t s) {
    if (sockets_.count(s) == 0) {
        return ConnectProgress::Failed;
    }
    pollfd p{s, POLLOUT, 0};
    const int ready = ::poll(&p, 1, 0);
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
        return ConnectProgress::Pending;
    }
    int error = 0;
    socklen_t len = sizeof error;
    if (ready < 0 || ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
        return ConnectProgress::Failed;
    }
    return ConnectProgress::Connected;
}

PeerTaking BsdNetwork::PeerTakingOf(int32_t s) {
    if (sockets_.count(s) == 0) {
        return PeerTaking::Lost;
    }
    char byte = 0;
    const ssize_t n = ::recv(s, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n >= 0) {
        return PeerTaking::Accepted;  // it sent something or closed: only an accepted socket does
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        return PeerTaking::Lost;  // reset: a listener that closed with us in its queue
    }
    const std::optional<uint64_t> inode = PeerSideInode(s);
    if (inode && *inode == 0) {
        return PeerTaking::Queued;
    }
    return PeerTaking::Accepted;
}

std::optional<uint64_t> BsdNetwork::PeerSideInode(int32_t s) {
    sockaddr_in local{}, peer{};
    socklen_t size = sizeof local;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_family != AF_INET) {
        return std::nullopt;
    }
    size = sizeof peer;
    if (::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &size) != 0) {
        return std::nullopt;
    }
    if (diag_ < 0) {
        diag_ = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
        if (diag_ < 0) {
            return std::nullopt;
        }
        timeval bound{0, 200000};  // the kernel answers at once; never hang the loop on it
        ::setsockopt(diag_, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    }
    // The exact lookup of the listener's side: its local end is our peer, its remote end is us. A
    // connection still in the accept queue has no socket file yet, so its inode is 0.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = ++diagSequence_;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = peer.sin_port;
    message.request.id.idiag_dport = local.sin_port;
    message.request.id.idiag_src[0] = peer.sin_addr.s_addr;
    message.request.id.idiag_dst[0] = local.sin_addr.s_addr;
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag_, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) <
        0) {
        return std::nullopt;
    }
    alignas(nlmsghdr) char buffer[8192];
    for (;;) {
        const ssize_t n = ::recv(diag_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt;
        }
        // NLMSG_OK and NLMSG_NEXT by hand: the macros compare the int left with the unsigned length.
        size_t left = static_cast<size_t>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer);
             left >= sizeof(nlmsghdr) && h->nlmsg_len >= sizeof(nlmsghdr) && h->nlmsg_len <= left;
             left -= std::min<size_t>(left, NLMSG_ALIGN(h->nlmsg_len)),
                   h = reinterpret_cast<nlmsghdr*>(reinterpret_cast<char*>(h) + NLMSG_ALIGN(h->nlmsg_len))) {
            if (h->nlmsg_seq != diagSequence_) {
                continue;  // a late answer to an earlier question
            }
            if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                return std::nullopt;  // an error: not in the table (or no such lookup here)
            }
            // NLMSG_DATA by hand: the macro casts C-style.
            const auto* found =
                reinterpret_cast<const inet_diag_msg*>(reinterpret_cast<const char*>(h) + NLMSG_HDRLEN);
            if (found->idiag_state == TCP_LISTEN) {
                return std::nullopt;  // the lookup fell through to the listener itself
            }
            return found->idiag_inode;
        }
    }
}

int32_t BsdNetwork::Startup(uint16_t version) {
    // Low byte major, high byte minor; every version from 1.0 up is served.
    if ((version & 0xFF) < 1) {
        return kWsaVersionNotSupported;
    }
    return 0;
}

int32_t BsdNetwork::Cleanup() {
    return 0;
}

int32_t BsdNetwork::Socket(int32_t family, int32_t type, int32_t protocol) {
    if (family == AF_UNSPEC) {
        family = AF_INET;
    }
    int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        return kInvalidSocket;
    }
    // A new socket's file is open for reading and writing, blocking unless asked otherwise.
    OpenSocket made{family, type & ~(SOCK_NONBLOCK | SOCK_CLOEXEC), protocol,
                    O_RDWR | ((type & SOCK_NONBLOCK) != 0 ? O_NONBLOCK : 0)};
    if (fd < 3) {
        // Standard streams were closed; a socket there would be mistaken for one of them.
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        if (moved < 0) {
            return kInvalidSocket;
        }
        fd = moved;
    }
    sockets_[fd] = made;
    return fd;
}

int32_t BsdNetwork::CloseSocket(int32_t s) {
    if (sockets_.erase(s) == 0) {
        return -1;
    }
    return ::close(s) == 0 ? 0 : -1;
}

int32_t BsdNetwork::Connect(int32_t s, const SockAddrIn& address) {
    // Linux takes family AF_UNSPEC as "dissolve the association" and reports success; Winsock
    // refuses any family that does not fit a 16-byte IPv4 address.
    const auto found = sockets_.find(s);
    if (found == sockets_.end() || address.Family != AF_INET) {
        return -1;
    }
    sockaddr_in sa{};
    sa.sin_family = sa_family_t{static_cast<uint16_t>(address.Family)};
    sa.sin_port = address.PortNetworkOrder;
    sa.sin_addr.s_addr = address.AddrNetworkOrder;

    OpenSocket& socket = found->second;
    const bool wasNonBlocking = (socket.flags & O_NONBLOCK) != 0;
    if (!SetNonBlocking(s, socket, true)) {
        return -1;
    }
    int rc = ::connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (rc != 0 && (errno == EINPROGRESS || errno == EINTR)) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(connectLimitMs_);
        rc = -1;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) {
                break;
            }
            pollfd p{s, POLLOUT, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready > 0) {
                int error = 0;
                socklen_t len = sizeof error;
                if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) {
                    rc = 0;
                }
            }
            break;
        }
    }
    SetNonBlocking(s, socket, wasNonBlocking);
    return rc == 0 ? 0 : -1;
}

uint32_t BsdNetwork::InetAddr(const std::string& text) {
    in_addr addr{};
    if (::inet_aton(text.c_str(), &addr) == 0) {
        return kAddrNone;
    }
    return addr.s_addr;
}

std::optional<std::array<uint8_t, 4>> BsdNetwork::LookupHost(const std::string& name) {
    if (name.empty()) {
        return std::nullopt;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) {
        return std::nullopt;
    }
    std::optional<std::array<uint8_t, 4>> result;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
            const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            std::array<uint8_t, 4> bytes{};
            std::memcpy(bytes.data(), &sin->sin_addr.s_addr, 4);
            result = bytes;
            break;
        }
    }
    ::freeaddrinfo(found);
    return result;
}

bool BsdNetwork::GetProtocolInfo(int32_t s, ProtocolInfo& info) {
    const auto found = sockets_.find(s);
    if (found == sockets_.end()) {
        return false;
    }
    OpenSocket& socket = found->second;
    if (socket.protocol == 0) {
        int chosen = 0;
        socklen_t len = sizeof chosen;
        if (::getsockopt(s, SOL_SOCKET, SO_PROTOCOL, &chosen, &len) != 0) {
            return false;
        }
        socket.protocol = chosen;
    }
    const int domain = socket.domain;
    const int type = socket.type;
    const int protocol = socket.protocol;
    info = ProtocolInfo{};
    info.AddressFamily = domain;
    info.SocketType = type;
    info.Protocol = protocol;
    info.Version = 2;
    info.ProviderFlags = kMatchesProtocolZero;
    if (domain == AF_INET || domain == AF_INET6) {
        info.MaxSockAddr = domain == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        info.MinSockAddr = info.MaxSockAddr;
    }
    if (type == SOCK_STREAM) {
        info.ServiceFlags1 =
            kGuaranteedDelivery | kGuaranteedOrder | kGracefulClose | kExpeditedData | kIfsHandles;
        info.ProtocolName = protocol == IPPROTO_TCP ? "TCP/IP" : "";
    } else if (type == SOCK_DGRAM) {
        info.ServiceFlags1 =
            kConnectionless | kMessageOriented | kSupportBroadcast | kSupportMultipoint | kIfsHandles;
        info.MessageSize = 65467;
        info.ProtocolName = protocol == IPPROTO_UDP ? "UDP/IP" : "";
    }
    return true;
}

}  // namespace platform
