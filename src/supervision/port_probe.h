#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/network.h"

namespace tamix {

// Is a server's TCP port accepting connections right now? A completed connect is the whole test;
// nothing is sent. Every call runs to its end on the caller's thread (the connect is bounded).
class PortProbe {
  public:
    explicit PortProbe(platform::Network& network) : network_(network) {}

    // Ports outside 1..65535 give false without any connection attempt.
    bool ProbePort(const std::string& host, int32_t port);

    int32_t CreateTcpSocket();
    int32_t CreateSocket(int32_t family, int32_t type, int32_t protocol);
    // 0 when connected, -1 on any failure. port is 1..65535; the 16-bit form is only the wire format.
    int32_t ConnectSocket(int32_t s, const std::string& host, int32_t port);
    // IPv4 address in network byte order, or 0xFFFFFFFF.
    uint32_t ResolveHost(const std::string& host);
    // The socket address ConnectSocket would connect to; false when there is none (no socket,
    // no host, a bad port, a name that does not resolve).
    bool AddressFor(int32_t s, const std::string& host, int32_t port, platform::SockAddrIn& address);

  private:
    platform::Network& network_;
};

// One server's probe connection, followed without blocking. Open starts a connect (or, while an
// earlier one still waits unaccepted, keeps watching that one, so a server that resumes sees one
// launcher connection, never a burst); Check tells where it stands. The connection counts as an
// answer only when the server has accepted it; nothing is sent.
class ProbeConnection {
  public:
    enum class Outcome { Waiting, Answered, Silent };
    static constexpr int64_t kAcceptWithinMs = 2000;
    static constexpr int64_t kConnectLimitMs = 21000;  // Winsock's connect bound

    ProbeConnection(PortProbe& probe, platform::Network& network) : probe_(probe), network_(network) {}
    ~ProbeConnection() { Close(); }
    ProbeConnection(const ProbeConnection&) = delete;
    ProbeConnection& operator=(const ProbeConnection&) = delete;

    // A new question at nowMs; the answer is Check's: answered once the server accepted, silent
    // when it has not within 2 s of the connection's start (or the connect failed, or 21 s passed).
    void Open(const std::string& host, int32_t port, int64_t nowMs);
    Outcome Check(int64_t nowMs);
    // Gives the connection up (a stop, a crash, the server killed).
    void Close();
    bool Outstanding() const { return socket_ >= 0; }

  private:
    PortProbe& probe_;
    platform::Network& network_;
    int32_t socket_ = -1;
    bool connected_ = false;
    bool failed_ = false;
    int64_t connectStartMs_ = 0;
    std::string host_;
    int32_t port_ = 0;
};

// The 16-bit value with the same bit pattern; throws std::overflow_error outside 0..65535.
int16_t PortToInteger(int32_t port);

std::string WinsockErrorText(int32_t code);

// The `Winsock` setting: decimal, or hexadecimal after "&H"; nullopt when it is not such a 16-bit number.
std::optional<uint16_t> ParseWinsockVersion(std::string_view text);

}  // namespace tamix
