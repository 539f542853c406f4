#include <gtest/gtest.h>
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/win32/network.h"

namespace {

using platform::ConnectProgress;
using platform::PeerTaking;

// A listener on 127.0.0.1 made with Winsock directly, backlog 5 as the real servers'.
class Listener {
  public:
    Listener() {
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof address;
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            port_ = address.sin_port;
        }
    }
    ~Listener() {
        Close();
        ::WSACleanup();
    }
    bool Listen() { return ::listen(socket_, 5) == 0; }
    SOCKET Accept() { return ::accept(socket_, nullptr, nullptr); }
    void Close() {
        if (socket_ != INVALID_SOCKET) {
            ::closesocket(socket_);
            socket_ = INVALID_SOCKET;
        }
    }
    platform::SockAddrIn Address() const {
        platform::SockAddrIn address;
        address.Family = AF_INET;
        address.PortNetworkOrder = port_;
        address.AddrNetworkOrder = htonl(INADDR_LOOPBACK);
        return address;
    }

  private:
    SOCKET socket_ = INVALID_SOCKET;
    uint16_t port_ = 0;
};

// Follows a started connect to its end, bounded.
ConnectProgress Settle(platform::Network& network, int32_t s, ConnectProgress progress, int boundMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (progress == ConnectProgress::Pending && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        progress = network.ConnectProgressOf(s);
    }
    return progress;
}

PeerTaking SettleTaking(platform::Network& network, int32_t s, PeerTaking until, int boundMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    PeerTaking taking = network.PeerTakingOf(s);
    while (taking != until && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        taking = network.PeerTakingOf(s);
    }
    return taking;
}

TEST(Win32NetworkConnect, AnAcceptedConnectionCountsAsTakenWhateverTheServerDoesWithIt) {
    Listener listener;
    ASSERT_TRUE(listener.Listen());
    platform::Win32Network network;
    const int32_t s = network.Socket(2, 1, 6);
    const auto started = std::chrono::steady_clock::now();
    const ConnectProgress first = network.StartConnect(s, listener.Address());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));  // never waits
    EXPECT_NE(first, ConnectProgress::Failed);
    ASSERT_EQ(Settle(network, s, first), ConnectProgress::Connected);
    EXPECT_EQ(network.ConnectProgressOf(s), ConnectProgress::Connected);

    const SOCKET served = listener.Accept();
    ASSERT_NE(served, INVALID_SOCKET);
    EXPECT_EQ(network.PeerTakingOf(s), PeerTaking::Accepted);
    ASSERT_EQ(::send(served, "x", 1, 0), 1);
    EXPECT_EQ(SettleTaking(network, s, PeerTaking::Accepted), PeerTaking::Accepted);
    ::closesocket(served);  // an orderly close is the server's answer too
    EXPECT_EQ(SettleTaking(network, s, PeerTaking::Accepted), PeerTaking::Accepted);
    EXPECT_EQ(network.CloseSocket(s), 0);
}

// A stopped or hung server: its listener stays, the system completes the handshakes into its
// queue (six on a backlog of five), and nothing on Windows tells these from accepted ones, so they
// count as taken. When the listener closes with them queued they are reset: Lost.
TEST(Win32NetworkConnect, QueuedConnectionsCountAsTakenUntilTheListenerDropsThem) {
    Listener listener;
    ASSERT_TRUE(listener.Listen());
    platform::Win32Network network;
    std::vector<int32_t> queued;
    for (int i = 0; i < 6; ++i) {
        const int32_t s = network.Socket(2, 1, 6);
        ASSERT_EQ(Settle(network, s, network.StartConnect(s, listener.Address())), ConnectProgress::Connected)
            << "connection " << i;
        queued.push_back(s);
    }
    for (int32_t s : queued) {
        EXPECT_EQ(network.PeerTakingOf(s), PeerTaking::Accepted);
    }
    listener.Close();
    for (int32_t s : queued) {
        EXPECT_EQ(SettleTaking(network, s, PeerTaking::Lost), PeerTaking::Lost);
    }
}

TEST(Win32NetworkConnect, AClosedPortRefusesTheConnectWithinTheBound) {
    platform::SockAddrIn closed;
    {
        Listener bound;  // bound, never listening, then closed: nobody listens there
        closed = bound.Address();
    }
    platform::Win32Network network(5000);
    const int32_t s = network.Socket(2, 1, 6);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Settle(network, s, network.StartConnect(s, closed)), ConnectProgress::Failed);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));

    const int32_t blocking = network.Socket(2, 1, 6);
    EXPECT_EQ(network.Connect(blocking, closed), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
}

TEST(Win32NetworkConnect, ABlockingConnectReachesAListenerAndRefusesWhatIsNoSocketOfItsOwn) {
    Listener listener;
    ASSERT_TRUE(listener.Listen());
    platform::Win32Network network(5000);
    const int32_t s = network.Socket(2, 1, 6);
    EXPECT_EQ(network.Connect(s, listener.Address()), 0);
    EXPECT_EQ(network.Connect(s + 100, listener.Address()), -1);
    platform::SockAddrIn wrongFamily = listener.Address();
    wrongFamily.Family = 0;
    EXPECT_EQ(network.Connect(network.Socket(2, 1, 6), wrongFamily), -1);
    EXPECT_EQ(network.StartConnect(s + 100, listener.Address()), ConnectProgress::Failed);
    EXPECT_EQ(network.ConnectProgressOf(s + 100), ConnectProgress::Failed);
    EXPECT_EQ(network.PeerTakingOf(s + 100), PeerTaking::Lost);
}

}  // namespace
