#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The numbers the launcher passes are Winsock's; on Linux they coincide for what it uses
// (AF_INET 2, SOCK_STREAM 1, IPPROTO_TCP 6). Family 0 (unspecified) opens an IPv4 socket.
constexpr int32_t kInvalidSocket = -1;
constexpr uint32_t kAddrNone = 0xFFFFFFFFu;

// The classic 16-byte IPv4 socket address: family, port and address in network byte order.
struct SockAddrIn {
    int16_t Family = 0;
    uint16_t PortNetworkOrder = 0;
    uint32_t AddrNetworkOrder = 0;
};

// What the system knows about the protocol behind a socket (the fields of WSAPROTOCOL_INFO).
struct ProtocolInfo {
    uint32_t ServiceFlags1 = 0;
    uint32_t ProviderFlags = 0;
    std::array<uint8_t, 16> ProviderId{};  // GUID bytes: Data1 (LE), Data2 (LE), Data3 (LE), Data4
    int32_t CatalogEntryId = 0;
    int32_t Version = 0;
    int32_t AddressFamily = 0;
    int32_t MaxSockAddr = 0;
    int32_t MinSockAddr = 0;
    int32_t SocketType = 0;
    int32_t Protocol = 0;
    int32_t ProtocolMaxOffset = 0;
    int32_t NetworkByteOrder = 0;
    int32_t SecurityScheme = 0;
    int32_t MessageSize = 0;
    std::string ProtocolName;
};

enum class ConnectProgress { Pending, Connected, Failed };
// Queued: the connection waits unaccepted; Lost: reset (the listener closed while it waited).
enum class PeerTaking { Accepted, Queued, Lost };

// Stream sockets as Winsock offers them. Handles are small non-negative numbers; -1 is no socket.
// Implementations never throw.
class Network {
  public:
    virtual ~Network() = default;
    // WSAStartup's version check: 0 when the version (low byte major, high byte minor) is usable,
    // otherwise a Winsock error code.
    virtual int32_t Startup(uint16_t version) = 0;
    virtual int32_t Cleanup() = 0;
    virtual int32_t Socket(int32_t family, int32_t type, int32_t protocol) = 0;
    // Closing -1 or an unknown handle is harmless and returns -1.
    virtual int32_t CloseSocket(int32_t s) = 0;
    // A blocking connect, bounded (about 21 s as Winsock's default); 0 when connected, else -1.
    virtual int32_t Connect(int32_t s, const SockAddrIn& address) = 0;
    // The dotted-address parser: the address in network byte order, or kAddrNone.
    virtual uint32_t InetAddr(const std::string& text) = 0;
    // Host-name lookup: the first IPv4 address's bytes in network order, or nullopt.
    virtual std::optional<std::array<uint8_t, 4>> LookupHost(const std::string& name) = 0;
    // The protocol information of an open socket; false when the socket is not one.
    virtual bool GetProtocolInfo(int32_t s, ProtocolInfo& info) = 0;

    // A connect that never blocks: started here, followed with ConnectProgressOf. The defaults
    // serve a network that only knows the blocking connect.
    virtual ConnectProgress StartConnect(int32_t s, const SockAddrIn& address) {
        return Connect(s, address) == 0 ? ConnectProgress::Connected : ConnectProgress::Failed;
    }
    // Where a started connect stands now, without waiting.
    virtual ConnectProgress ConnectProgressOf(int32_t s) {
        (void)s;
        return ConnectProgress::Connected;
    }
    // For a connected socket: has the listening program taken the connection, or does it still
    // wait in the listener's accept queue? A stopped or hung server lets the kernel complete the
    // handshake without ever accepting. Accepted when this cannot be seen (another host).
    virtual PeerTaking PeerTakingOf(int32_t s) {
        (void)s;
        return PeerTaking::Accepted;
    }
};

}  // namespace platform
