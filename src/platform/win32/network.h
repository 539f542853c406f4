#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "platform/network.h"

namespace platform {

// The real Winsock. Its SOCKET values are pointer-sized; the launcher's handles are small numbers
// from a table of its own (never a truncated SOCKET), and only sockets made here are ever closed or
// connected. The object holds a Winsock start-up of its own for its lifetime, so the launcher's
// Startup and Cleanup are real calls that can never close the sockets under it.
class Win32Network : public Network {
  public:
    // connectLimitMs bounds a blocking connect, as Winsock's default retries end after about 21 s.
    explicit Win32Network(int connectLimitMs = 21000);
    ~Win32Network() override;
    Win32Network(const Win32Network&) = delete;
    Win32Network& operator=(const Win32Network&) = delete;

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
    // Lost when the connection was reset (a listener that closed with it queued), Accepted
    // otherwise: Windows shows no difference between a queued and an accepted connection (see the
    // source), so a completed connect counts.
    PeerTaking PeerTakingOf(int32_t s) override;

    std::size_t OpenSocketCount() const { return sockets_.size(); }

  private:
    struct OpenSocket {
        uintptr_t socket = 0;  // the SOCKET
        bool nonBlocking = false;
    };
    OpenSocket* Find(int32_t s);
    bool SetNonBlocking(OpenSocket& socket, bool on);

    int connectLimitMs_;
    bool started_ = false;  // the object's own start-up
    int startups_ = 0;      // the launcher's, not yet cleaned up
    int32_t next_ = 1;
    std::map<int32_t, OpenSocket> sockets_;
};

std::unique_ptr<Network> MakeWin32Network();

}  // namespace platform
