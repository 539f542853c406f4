#include "platform/win32/network.h"

// winsock2.h before windows.h, which would bring the old winsock.h.
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

#include "platform/win32/system/wide_text.h"

namespace platform {

namespace {

constexpr int32_t kWsaVersionNotSupported = 10092;
#ifndef WSA_FLAG_NO_HANDLE_INHERIT
constexpr DWORD WSA_FLAG_NO_HANDLE_INHERIT = 0x80;
#endif

SOCKET Raw(uintptr_t socket) {
    return static_cast<SOCKET>(socket);
}

// fd_set of one socket.
fd_set SetOf(SOCKET socket) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    return set;
}

int SocketError(SOCKET socket) {
    int error = 0;
    int len = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) != 0) {
        return ::WSAGetLastError();
    }
    return error;
}

}  // namespace

Win32Network::Win32Network(int connectLimitMs) : connectLimitMs_(connectLimitMs) {
    WSADATA data{};
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

Win32Network::~Win32Network() {
    for (const auto& [s, socket] : sockets_) {
        ::closesocket(Raw(socket.socket));
    }
    for (; startups_ > 0; --startups_) {
        ::WSACleanup();
    }
    if (started_) {
        ::WSACleanup();
    }
}

Win32Network::OpenSocket* Win32Network::Find(int32_t s) {
    const auto found = sockets_.find(s);
    return found == sockets_.end() ? nullptr : &found->second;
}

bool Win32Network::SetNonBlocking(OpenSocket& socket, bool on) {
    if (socket.nonBlocking == on) {
        return true;
    }
    u_long mode = on ? 1 : 0;
    if (::ioctlsocket(Raw(socket.socket), static_cast<long>(FIONBIO), &mode) != 0) {
        return false;
    }
    socket.nonBlocking = on;
    return true;
}

int32_t Win32Network::Startup(uint16_t version) {
    // Low byte major, high byte minor; every version from 1.0 up is served (Winsock answers a higher
    // one with its own highest).
    if ((version & 0xFF) < 1) {
        return kWsaVersionNotSupported;
    }
    WSADATA data{};
    const int rc = ::WSAStartup(version, &data);
    if (rc != 0) {
        return rc;
    }
    ++startups_;
    return 0;
}

int32_t Win32Network::Cleanup() {
    if (startups_ == 0) {
        return WSANOTINITIALISED;
    }
    if (::WSACleanup() != 0) {
        return ::WSAGetLastError();
    }
    --startups_;
    return 0;
}

int32_t Win32Network::Socket(int32_t family, int32_t type, int32_t protocol) {
    if (family == AF_UNSPEC) {
        family = AF_INET;
    }
    if (!started_ || sockets_.size() >= static_cast<std::size_t>(INT32_MAX - 1)) {
        return kInvalidSocket;
    }
    // Not inherited: a server started by the launcher must never keep a probe's socket.
    SOCKET made =
        ::WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (made == INVALID_SOCKET && ::WSAGetLastError() == WSAEINVAL) {
        // Windows 7 before its first service pack knows no such flag.
        made = ::WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED);
        if (made != INVALID_SOCKET) {
            ::SetHandleInformation(reinterpret_cast<HANDLE>(made), HANDLE_FLAG_INHERIT, 0);
        }
    }
    if (made == INVALID_SOCKET) {
        return kInvalidSocket;
    }
    // The next free small number; numbers are not reused at once, so a stale handle finds nothing.
    while (sockets_.count(next_) != 0) {
        next_ = next_ == INT32_MAX ? 1 : next_ + 1;
    }
    const int32_t handle = next_;
    next_ = next_ == INT32_MAX ? 1 : next_ + 1;
    sockets_[handle] = OpenSocket{static_cast<uintptr_t>(made), false};
    return handle;
}

int32_t Win32Network::CloseSocket(int32_t s) {
    const auto found = sockets_.find(s);
    if (found == sockets_.end()) {
        return -1;
    }
    const SOCKET socket = Raw(found->second.socket);
    sockets_.erase(found);
    return ::closesocket(socket) == 0 ? 0 : -1;
}

int32_t Win32Network::Connect(int32_t s, const SockAddrIn& address) {
    OpenSocket* socket = Find(s);
    if (socket == nullptr || address.Family != AF_INET) {
        return -1;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = address.PortNetworkOrder;
    sa.sin_addr.s_addr = address.AddrNetworkOrder;
    const bool wasNonBlocking = socket->nonBlocking;
    if (!SetNonBlocking(*socket, true)) {
        return -1;
    }
    const SOCKET raw = Raw(socket->socket);
    int rc = ::connect(raw, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (rc != 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) {
        rc = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(connectLimitMs_);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) {
                break;
            }
            fd_set writable = SetOf(raw);
            fd_set failed = SetOf(raw);
            timeval bound{static_cast<long>(left / 1000), static_cast<long>(left % 1000) * 1000};
            const int ready = ::select(0, nullptr, &writable, &failed, &bound);
            if (ready == 0) {
                continue;  // select may wake early; the deadline decides
            }
            if (ready > 0 && FD_ISSET(raw, &writable) && SocketError(raw) == 0) {
                rc = 0;
            }
            break;
        }
    }
    SetNonBlocking(*socket, wasNonBlocking);
    return rc == 0 ? 0 : -1;
}

ConnectProgress Win32Network::StartConnect(int32_t s, const SockAddrIn& address) {
    OpenSocket* socket = Find(s);
    if (socket == nullptr || address.Family != AF_INET || !SetNonBlocking(*socket, true)) {
        return ConnectProgress::Failed;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = address.PortNetworkOrder;
    sa.sin_addr.s_addr = address.AddrNetworkOrder;
    if (::connect(Raw(socket->socket), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) {
        return ConnectProgress::Connected;
    }
    return ::WSAGetLastError() == WSAEWOULDBLOCK ? ConnectProgress::Pending : ConnectProgress::Failed;
}

ConnectProgress Win32Network::ConnectProgressOf(int32_t s) {
    OpenSocket* socket = Find(s);
    if (socket == nullptr) {
        return ConnectProgress::Failed;
    }
    // Winsock tells a finished connect by writability, a failed one in the exception set.
    const SOCKET raw = Raw(socket->socket);
    fd_set writable = SetOf(raw);
    fd_set failed = SetOf(raw);
    timeval now{0, 0};
    const int ready = ::select(0, nullptr, &writable, &failed, &now);
    if (ready == 0) {
        return ConnectProgress::Pending;
    }
    if (ready < 0 || FD_ISSET(raw, &failed) || SocketError(raw) != 0) {
        return ConnectProgress::Failed;
    }
    return ConnectProgress::Connected;
}

// Whether a server took the connection or the system completed it into the listener's queue
// cannot be seen on Windows without opening further connections, which the servers' flood guard
// punishes. The extended TCP table (GetExtendedTcpTable) lists the server's side of a connection
// as ESTABLISHED either way, and its owner is the process whose bind the endpoint comes from, the
// listener's, whether it was accepted or not; under Wine every endpoint belongs to the Wine server
// and shows owner 0. So what is seen here is what the connection itself shows: a reset (the
// listener closed with it queued, or the server ended) is Lost, everything else counts as taken.
// Under Wine a reset reads as the end of the stream, as an orderly close would; a send tells them
// apart.
PeerTaking Win32Network::PeerTakingOf(int32_t s) {
    OpenSocket* socket = Find(s);
    if (socket == nullptr) {
        return PeerTaking::Lost;
    }
    const SOCKET raw = Raw(socket->socket);
    fd_set readable = SetOf(raw);
    timeval now{0, 0};
    const int ready = ::select(0, &readable, nullptr, nullptr, &now);
    if (ready <= 0) {
        return PeerTaking::Accepted;
    }
    // Readable: data, an orderly close (only an accepted socket sends either) or a reset.
    const bool wasNonBlocking = socket->nonBlocking;
    if (!SetNonBlocking(*socket, true)) {
        return PeerTaking::Accepted;
    }
    char byte = 0;
    const int n = ::recv(raw, &byte, 1, MSG_PEEK);
    int error = n < 0 ? ::WSAGetLastError() : 0;
    if (n == 0) {
        // The end of the stream: a close by the server that took it, or (under Wine) a reset told
        // the same way. A send of nothing puts nothing on the wire and fails only after a reset.
        error = ::send(raw, &byte, 0, 0) < 0 ? ::WSAGetLastError() : 0;
    }
    SetNonBlocking(*socket, wasNonBlocking);
    if (n > 0 || error == 0 || error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEMSGSIZE) {
        return PeerTaking::Accepted;
    }
    return PeerTaking::Lost;
}

uint32_t Win32Network::InetAddr(const std::string& text) {
    return ::inet_addr(text.c_str());
}

std::optional<std::array<uint8_t, 4>> Win32Network::LookupHost(const std::string& name) {
    if (name.empty() || !started_) {
        return std::nullopt;
    }
    ADDRINFOW hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* found = nullptr;
    if (::GetAddrInfoW(base::Widen(name).c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    std::optional<std::array<uint8_t, 4>> result;
    for (const ADDRINFOW* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
            const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            std::array<uint8_t, 4> bytes{};
            std::memcpy(bytes.data(), &sin->sin_addr.s_addr, 4);
            result = bytes;
            break;
        }
    }
    ::FreeAddrInfoW(found);
    return result;
}

bool Win32Network::GetProtocolInfo(int32_t s, ProtocolInfo& info) {
    OpenSocket* socket = Find(s);
    if (socket == nullptr) {
        return false;
    }
    WSAPROTOCOL_INFOW wsa{};
    int len = sizeof wsa;
    if (::getsockopt(Raw(socket->socket), SOL_SOCKET, SO_PROTOCOL_INFOW, reinterpret_cast<char*>(&wsa),
                     &len) != 0) {
        return false;
    }
    info = ProtocolInfo{};
    info.ServiceFlags1 = wsa.dwServiceFlags1;
    info.ProviderFlags = wsa.dwProviderFlags;
    const GUID& id = wsa.ProviderId;
    for (int i = 0; i < 4; ++i) {
        info.ProviderId[static_cast<std::size_t>(i)] = static_cast<uint8_t>(id.Data1 >> (8 * i));
    }
    for (int i = 0; i < 2; ++i) {
        info.ProviderId[static_cast<std::size_t>(4 + i)] = static_cast<uint8_t>(id.Data2 >> (8 * i));
        info.ProviderId[static_cast<std::size_t>(6 + i)] = static_cast<uint8_t>(id.Data3 >> (8 * i));
    }
    std::memcpy(info.ProviderId.data() + 8, id.Data4, 8);
    info.CatalogEntryId = static_cast<int32_t>(wsa.dwCatalogEntryId);
    info.Version = wsa.iVersion;
    info.AddressFamily = wsa.iAddressFamily;
    info.MaxSockAddr = wsa.iMaxSockAddr;
    info.MinSockAddr = wsa.iMinSockAddr;
    info.SocketType = wsa.iSocketType;
    info.Protocol = wsa.iProtocol;
    info.ProtocolMaxOffset = wsa.iProtocolMaxOffset;
    info.NetworkByteOrder = wsa.iNetworkByteOrder;
    info.SecurityScheme = wsa.iSecurityScheme;
    info.MessageSize = static_cast<int32_t>(wsa.dwMessageSize);
    wsa.szProtocol[WSAPROTOCOL_LEN] = L'\0';
    info.ProtocolName = base::Narrow(wsa.szProtocol);
    return true;
}

std::unique_ptr<Network> MakeWin32Network() {
    return std::make_unique<Win32Network>();
}

}  // namespace platform
