#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/network.h"

namespace tamix::testing {

// Sockets in memory: a connect succeeds when its address and port are marked listening.
// Addresses and ports are kept in host byte order here ("127.0.0.1" is 0x7F000001).
class FakeNetwork : public platform::Network {
  public:
    void Listen(uint16_t port, uint32_t addr = 0x7F000001) { listening_.insert({addr, port}); }
    void Unlisten(uint16_t port, uint32_t addr = 0x7F000001) { listening_.erase({addr, port}); }
    bool Listening(uint16_t port) const { return listening_.count({0x7F000001, port}) > 0; }
    // A stopped server: the kernel completes handshakes into its backlog of 5 (6 connections wait),
    // nobody accepts them; further connects stay pending.
    void Stall(uint16_t port) { stalled_.insert(port); }
    // It goes on and accepts everything that waits; returns how many it took at once.
    size_t Resume(uint16_t port);
    // Connections to the port that are open on our side and not yet accepted.
    size_t Waiting(uint16_t port) const;

    int32_t Startup(uint16_t version) override;
    int32_t Cleanup() override;
    int32_t Socket(int32_t family, int32_t type, int32_t protocol) override;
    int32_t CloseSocket(int32_t s) override;
    int32_t Connect(int32_t s, const platform::SockAddrIn& address) override;
    uint32_t InetAddr(const std::string& text) override;
    std::optional<std::array<uint8_t, 4>> LookupHost(const std::string& name) override;
    bool GetProtocolInfo(int32_t s, platform::ProtocolInfo& info) override;
    platform::ConnectProgress StartConnect(int32_t s, const platform::SockAddrIn& address) override;
    platform::ConnectProgress ConnectProgressOf(int32_t s) override;
    platform::PeerTaking PeerTakingOf(int32_t s) override;

    // Names that the lookup knows (host byte order).
    std::map<std::string, uint32_t> Hosts{{"localhost", 0x7F000001}};
    int32_t StartupResult = 0;
    bool SocketsFail = false;
    bool ProtocolInfoFails = false;

    struct ConnectCall {
        int16_t Family;
        uint16_t Port;  // host order
        uint32_t Addr;  // host order
    };
    std::vector<ConnectCall> Connects;
    std::vector<uint16_t> StartupVersions;
    std::vector<std::string> Lookups;
    std::vector<int32_t> Closes;
    int CleanupCalls = 0;
    std::set<int32_t> Open;

  private:
    struct Conn {
        uint16_t port;
        bool connected;
        bool accepted;
    };
    std::set<std::pair<uint32_t, uint16_t>> listening_;
    std::set<uint16_t> stalled_;
    std::map<int32_t, Conn> conns_;
    int32_t nextSocket_ = 3;
};

}  // namespace tamix::testing
