#include "fake_network.h"

#include <cstdio>

namespace tamix::testing {
namespace {

uint32_t Swap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}
uint16_t Swap16(uint16_t v) {
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

}  // namespace

int32_t FakeNetwork::Startup(uint16_t version) {
    StartupVersions.push_back(version);
    return StartupResult;
}

int32_t FakeNetwork::Cleanup() {
    ++CleanupCalls;
    return 0;
}

int32_t FakeNetwork::Socket(int32_t, int32_t, int32_t) {
    if (SocketsFail) {
        return platform::kInvalidSocket;
    }
    const int32_t s = nextSocket_++;
    Open.insert(s);
    return s;
}

int32_t FakeNetwork::CloseSocket(int32_t s) {
    Closes.push_back(s);
    conns_.erase(s);
    return Open.erase(s) ? 0 : -1;
}

int32_t FakeNetwork::Connect(int32_t s, const platform::SockAddrIn& address) {
    const uint16_t port = Swap16(address.PortNetworkOrder);
    const uint32_t addr = Swap32(address.AddrNetworkOrder);
    Connects.push_back({address.Family, port, addr});
    if (!Open.count(s) || address.Family != 2) {
        return -1;
    }
    return listening_.count({addr, port}) ? 0 : -1;
}

platform::ConnectProgress FakeNetwork::StartConnect(int32_t s, const platform::SockAddrIn& address) {
    const uint16_t port = Swap16(address.PortNetworkOrder);
    if (Connect(s, address) != 0) {
        return platform::ConnectProgress::Failed;
    }
    if (!stalled_.count(port)) {
        return platform::ConnectProgress::Connected;
    }
    size_t queued = 0;
    for (const auto& [fd, c] : conns_) {
        queued += c.port == port && c.connected && !c.accepted;
    }
    const bool room = queued < 6;
    conns_[s] = Conn{port, room, false};
    return room ? platform::ConnectProgress::Connected : platform::ConnectProgress::Pending;
}

platform::ConnectProgress FakeNetwork::ConnectProgressOf(int32_t s) {
    if (!Open.count(s)) {
        return platform::ConnectProgress::Failed;
    }
    const auto it = conns_.find(s);
    return it == conns_.end() || it->second.connected ? platform::ConnectProgress::Connected
                                                      : platform::ConnectProgress::Pending;
}

platform::PeerTaking FakeNetwork::PeerTakingOf(int32_t s) {
    const auto it = conns_.find(s);
    if (it == conns_.end() || it->second.accepted) {
        return platform::PeerTaking::Accepted;
    }
    if (!Listening(it->second.port)) {
        return platform::PeerTaking::Lost;
    }
    return platform::PeerTaking::Queued;
}

size_t FakeNetwork::Resume(uint16_t port) {
    stalled_.erase(port);
    size_t taken = 0;
    for (auto& [fd, c] : conns_) {
        if (c.port == port && !c.accepted) {
            c.connected = c.accepted = true;
            ++taken;
        }
    }
    return taken;
}

size_t FakeNetwork::Waiting(uint16_t port) const {
    size_t n = 0;
    for (const auto& [fd, c] : conns_) {
        n += c.port == port && !c.accepted;
    }
    return n;
}

uint32_t FakeNetwork::InetAddr(const std::string& text) {
    unsigned a, b, c, d;
    char extra;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &extra) != 4 || text.empty() ||
        text[0] == ' ' || a > 255 || b > 255 || c > 255 || d > 255) {
        return platform::kAddrNone;
    }
    return Swap32((a << 24) | (b << 16) | (c << 8) | d);
}

std::optional<std::array<uint8_t, 4>> FakeNetwork::LookupHost(const std::string& name) {
    Lookups.push_back(name);
    uint32_t v = 0;
    if (const uint32_t numeric = InetAddr(name); numeric != platform::kAddrNone) {
        v = Swap32(numeric);  // a lookup takes numeric names too
    } else if (auto it = Hosts.find(name); it != Hosts.end()) {
        v = it->second;
    } else {
        return std::nullopt;
    }
    return std::array<uint8_t, 4>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

bool FakeNetwork::GetProtocolInfo(int32_t s, platform::ProtocolInfo& info) {
    if (ProtocolInfoFails || !Open.count(s)) {
        return false;
    }
    info = platform::ProtocolInfo{};
    info.AddressFamily = 2;
    info.SocketType = 1;
    info.Protocol = 6;
    info.ServiceFlags1 = 0x20066;
    info.ProviderFlags = 0x8;
    info.ProviderId = {0xA0, 0x1A, 0x0F, 0xE7, 0x8B, 0xAB, 0xCF, 0x11,
                       0x8C, 0xA3, 0x00, 0x80, 0x5F, 0x48, 0xA1, 0x92};
    info.MaxSockAddr = 16;
    info.MinSockAddr = 16;
    info.Version = 2;
    info.ProtocolName = "TCP/IP";
    return true;
}

}  // namespace tamix::testing
