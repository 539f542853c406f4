#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Network;
}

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

  private:
    platform::Network& network_;
};

// The 16-bit value with the same bit pattern; throws std::overflow_error outside 0..65535.
int16_t PortToInteger(int32_t port);

std::string WinsockErrorText(int32_t code);

// The `Winsock` setting: decimal, or hexadecimal after "&H"; nullopt when it is not such a 16-bit number.
std::optional<uint16_t> ParseWinsockVersion(std::string_view text);

}  // namespace tamix
