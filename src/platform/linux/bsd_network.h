#pragma once
#include <map>
#include <optional>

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
    ConnectProgress StartConnect(int32_t s, const SockAddrIn& address) override;
    ConnectProgress ConnectProgressOf(int32_t s) override;
    PeerTaking PeerTakingOf(int32_t s) override;

    std::size_t OpenSocketCount() const { return sockets_.size(); }

  private:
    // What a socket was made as, so that nothing needs asking the system again.
    struct OpenSocket {
        int domain = 0;
        int type = 0;
        int protocol = 0;  // 0: the system's choice, asked when first needed
        int flags = 0;     // its file status flags, as last set here
    };

    // The inode of the listener's side of our connection, from the kernel's socket table; 0 while
    // it waits in the accept queue; nullopt when the table does not show it.
    std::optional<uint64_t> PeerSideInode(int32_t s);
    // Sets O_NONBLOCK (or clears it), unless the socket has it so already.
    bool SetNonBlocking(int32_t s, OpenSocket& socket, bool on);

    int connectLimitMs_;
    int diag_ = -1;  // sock_diag netlink socket, opened on first use
    uint32_t diagSequence_ = 0;
    std::map<int32_t, OpenSocket> sockets_;
};

}  // namespace platform
