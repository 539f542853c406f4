#pragma once
#include <set>

#include "platform/network.h"

namespace platform {

// Winsock's calls over BSD sockets. Only sockets made here are ever closed or connected.
class BsdNetwork : public Network {
  public:
    // connectLimitMs bounds a blocking connect, as Winsock's default retries end after about 21 s.
    explicit BsdNetwork(int connectLimitMs = 21000) : connectLimitMs_(connectLimitMs) {}
    ~BsdNetwork() override;

    int32_t Startup(uint16_t version) override;
    int32_t Cleanup() override;
    int32_t Socket(int32_t family, int32_t type, int32_t protocol) override;
    int32_t CloseSocket(int32_t s) override;
    int32_t Connect(int32_t s, const SockAddrIn& address) override;
    uint32_t InetAddr(const std::string& text) override;
    std::optional<std::array<uint8_t, 4>> LookupHost(const std::string& name) override;
    bool GetProtocolInfo(int32_t s, ProtocolInfo& info) override;

    std::size_t OpenSocketCount() const { return sockets_.size(); }

  private:
    int connectLimitMs_;
    std::set<int32_t> sockets_;
};

}  // namespace platform
