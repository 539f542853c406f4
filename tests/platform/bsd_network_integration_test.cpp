/*
 * Drives BsdNetwork over real loopback sockets and checks its answers against the kernel's. The
 * peers are made with plain system calls, so the class under test is never on both ends. Socket
 * hands out a descriptor that stays counted until CloseSocket. Between the two, Connect does
 * everything in one call, while StartConnect is followed by polling ConnectProgressOf and then
 * asking PeerTakingOf whether the listener has really accepted.
 */
#include "platform/linux/bsd_network.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/wait_until.h"

namespace {

// A listening socket on 127.0.0.1 with a port the system chose (from the high, ephemeral range).
class Listener {
  public:
    // With listen false the port is bound but nobody listens: connects to it are refused, yet no
    // other socket is given the port while the object lives.
    explicit Listener(bool listen = true) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        // The bind above asked for port 0, which lets the kernel choose. getsockname writes the
        // chosen port back into sa.
        socklen_t len = sizeof sa;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        if (listen) {
            ::listen(fd_, 8);
        }
    }
    ~Listener() { ::close(fd_); }
    uint16_t Port() const { return port_; }

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// Port and address go in network byte order. Port 8080, 0x1F90, is stored as the bytes 1F 90
// whatever the host's own order.
platform::SockAddrIn Loopback(uint16_t port) {
    platform::SockAddrIn a;
    a.Family = AF_INET;
    a.PortNetworkOrder = htons(port);
    a.AddrNetworkOrder = htonl(INADDR_LOOPBACK);
    return a;
}

// The low byte is the major version and the high byte the minor one. So 0x0001 is 1.0 and passes,
// while 0x0900 is 0.9 and is refused although it is the larger number.
TEST(BsdNetwork, StartupRefusesVersionsBelowOne) {
    platform::BsdNetwork net;
    EXPECT_EQ(net.Startup(0x0202), 0);
    EXPECT_EQ(net.Startup(0x0101), 0);
    EXPECT_EQ(net.Startup(0x0001), 0);
    EXPECT_EQ(net.Startup(0x0000), 10092);
    EXPECT_EQ(net.Startup(0x0900), 10092);  // 0.9
    EXPECT_EQ(net.Cleanup(), 0);
}

// The information is what the system says of the socket: kept from its making, and the protocol
// asked once where the system chose it.
TEST(BsdNetwork, ProtocolInformationIsTheSocketsOwn) {
    struct Case {
        int32_t family, type, protocol;
        int expectedFamily, expectedType, expectedProtocol;
    } cases[] = {
        {0, 1, 6, AF_INET, SOCK_STREAM, IPPROTO_TCP},  // the unspecified family opens IPv4
        {0, 1, 0, AF_INET, SOCK_STREAM, IPPROTO_TCP},
        {2, 2, 0, AF_INET, SOCK_DGRAM, IPPROTO_UDP},
        {2, 2, 17, AF_INET, SOCK_DGRAM, IPPROTO_UDP},
    };
    platform::BsdNetwork net;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.family) + " " + std::to_string(c.type) + " " +
                     std::to_string(c.protocol));
        const int32_t s = net.Socket(c.family, c.type, c.protocol);
        // Descriptors 0 to 2 are the standard streams. The handle is also passed straight to
        // getsockopt below, so it has to be the real descriptor.
        ASSERT_GT(s, 2);
        // The second round asks again, so an answer kept from the first has to be the same.
        for (int round = 0; round < 2; ++round) {
            platform::ProtocolInfo info;
            ASSERT_TRUE(net.GetProtocolInfo(s, info));
            EXPECT_EQ(info.AddressFamily, c.expectedFamily);
            EXPECT_EQ(info.SocketType, c.expectedType);
            EXPECT_EQ(info.Protocol, c.expectedProtocol);
            // The size of an IPv4 sockaddr_in.
            EXPECT_EQ(info.MaxSockAddr, 16);
            const bool stream = c.expectedType == SOCK_STREAM;
            EXPECT_EQ((info.ServiceFlags1 & (1u << 1)) != 0, stream);  // guaranteed delivery
            EXPECT_EQ((info.ServiceFlags1 & 1u) != 0, !stream);        // connectionless
            // Asks the kernel directly, which matters for the rows with protocol 0, where the
            // system made the choice.
            int kernelSays = 0;
            socklen_t len = sizeof kernelSays;
            ASSERT_EQ(::getsockopt(s, SOL_SOCKET, SO_PROTOCOL, &kernelSays, &len), 0);
            EXPECT_EQ(info.Protocol, kernelSays);
        }
        EXPECT_EQ(net.CloseSocket(s), 0);
    }
    EXPECT_EQ(net.OpenSocketCount(), 0u);
}

TEST(BsdNetwork, OnlyItsOwnSocketsAreTouched) {
    platform::BsdNetwork net;
    platform::ProtocolInfo info;
    EXPECT_EQ(net.CloseSocket(-1), -1);
    EXPECT_EQ(net.CloseSocket(0), -1);  // stdin is not a socket of ours
    // Descriptor 1 is outside what this object opened, so it is refused by ownership, before the
    // address could matter.
    EXPECT_EQ(net.Connect(1, Loopback(1)), -1);
    EXPECT_FALSE(net.GetProtocolInfo(1, info));
    EXPECT_EQ(net.Socket(12345, 1, 0), platform::kInvalidSocket);
}

TEST(BsdNetwork, ConnectsToAListeningHighPortAndNotToAClosedOne) {
    platform::BsdNetwork net;
    Listener listening;
    // 32767 is the largest signed 16-bit value. A higher port would turn negative if it passed
    // through such a type on the way.
    ASSERT_GT(listening.Port(), 32767);  // the system's ephemeral range lies above the 16-bit sign
    const int32_t s = net.Socket(0, 1, 6);
    EXPECT_EQ(net.Connect(s, Loopback(listening.Port())), 0);
    net.CloseSocket(s);

    uint16_t closedPort = 0;
    {
        // Lives just long enough to learn a port number. Its destructor frees the port before the
        // connect below.
        Listener gone(false);
        closedPort = gone.Port();
    }
    const int32_t t = net.Socket(0, 1, 6);
    EXPECT_EQ(net.Connect(t, Loopback(closedPort)), -1);
    net.CloseSocket(t);
    // A failed connect does not give the socket back. The caller still closes it, and the count
    // reaches zero only after both closes.
    EXPECT_EQ(net.OpenSocketCount(), 0u);
}

TEST(BsdNetwork, BoundPortWithoutListenerIsRefusedAtOnce) {
    platform::BsdNetwork net;
    Listener bound(false);
    const int32_t s = net.Socket(0, 1, 6);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(net.Connect(s, Loopback(bound.Port())), -1);
    // A refusal on loopback comes at once, so the generous limit only trips if Connect waits or
    // retries.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    net.CloseSocket(s);
}

TEST(BsdNetwork, WrongFamilyFails) {
    platform::BsdNetwork net;
    Listener listening;
    const int32_t s = net.Socket(0, 1, 6);
    auto address = Loopback(listening.Port());
    // The port has a live listener and only the family is changed, so nothing else can explain the
    // failure.
    address.Family = 0;
    EXPECT_EQ(net.Connect(s, address), -1);
    net.CloseSocket(s);
}

TEST(BsdNetwork, ParsesDottedAddressesOnly) {
    platform::BsdNetwork net;
    // The result is already in network order, hence the comparison with htonl. Names are left to
    // LookupHost.
    EXPECT_EQ(net.InetAddr("127.0.0.1"), htonl(INADDR_LOOPBACK));
    EXPECT_EQ(net.InetAddr("localhost"), platform::kAddrNone);
    EXPECT_EQ(net.InetAddr(" 127.0.0.1"), platform::kAddrNone);
    EXPECT_EQ(net.InetAddr(""), platform::kAddrNone);
}

TEST(BsdNetwork, LooksUpLocalNames) {
    platform::BsdNetwork net;
    const auto local = net.LookupHost("localhost");
    ASSERT_TRUE(local);
    // Only the first octet is checked, as the whole 127 block is loopback and a system may map the
    // name to another address in it.
    EXPECT_EQ((*local)[0], 127);
    const auto numeric = net.LookupHost("127.0.0.1");
    ASSERT_TRUE(numeric);
    EXPECT_EQ(*numeric, (std::array<uint8_t, 4>{127, 0, 0, 1}));
    EXPECT_FALSE(net.LookupHost(""));
}

}  // namespace

namespace {

// Waits (bounded) until a started connect has completed.
platform::ConnectProgress Settle(platform::BsdNetwork& net, int32_t s) {
    // Holds the last state polled. If the time runs out it is still Pending, and the caller's
    // comparison fails instead of the test hanging.
    auto progress = platform::ConnectProgress::Pending;
    tamix::testing::WaitUntil(
        [&] {
            progress = net.ConnectProgressOf(s);
            return progress != platform::ConnectProgress::Pending;
        },
        1000);
    return progress;
}

// Returns a bare descriptor, not a Listener, so that a test can close it midway. The caller owns
// it.
int ListeningSocket(uint16_t& port, int backlog) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    ::listen(fd, backlog);
    return fd;
}

}  // namespace

// The kernel completes the handshake for a listener that never accepts (a stopped server); only
// the accept makes it an answer.
TEST(BsdNetwork, ConnectionIsTakenOnlyWhenTheListenerAccepts) {
    platform::BsdNetwork net;
    uint16_t port = 0;
    const int listener = ListeningSocket(port, 5);
    const int32_t s = net.Socket(0, 1, 6);
    // A loopback connect may finish at once or still be pending, so only failure is ruled out
    // here.
    ASSERT_NE(net.StartConnect(s, Loopback(port)), platform::ConnectProgress::Failed);
    ASSERT_EQ(Settle(net, s), platform::ConnectProgress::Connected);
    EXPECT_EQ(net.PeerTakingOf(s), platform::PeerTaking::Queued);
    // Takes the waiting connection off the listener's queue, which is the one thing that changes
    // between the two PeerTakingOf answers.
    const int accepted = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(net.PeerTakingOf(s), platform::PeerTaking::Accepted);
    ::close(accepted);  // accepted, then closed by the server: still an answer
    EXPECT_EQ(net.PeerTakingOf(s), platform::PeerTaking::Accepted);
    net.CloseSocket(s);
    ::close(listener);
}

TEST(BsdNetwork, QueuedConnectionIsLostWhenTheListenerCloses) {
    platform::BsdNetwork net;
    uint16_t port = 0;
    const int listener = ListeningSocket(port, 5);
    const int32_t s = net.Socket(0, 1, 6);
    net.StartConnect(s, Loopback(port));
    ASSERT_EQ(Settle(net, s), platform::ConnectProgress::Connected);
    ::close(listener);
    // Closing a listener resets the connections it never accepted, so a socket that had reached
    // Connected must now report the loss.
    EXPECT_EQ(net.PeerTakingOf(s), platform::PeerTaking::Lost);
    net.CloseSocket(s);
}

TEST(BsdNetwork, StartedConnectToAClosedPortFails) {
    platform::BsdNetwork net;
    uint16_t port = 0;
    ::close(ListeningSocket(port, 1));
    const int32_t s = net.Socket(0, 1, 6);
    const auto started = net.StartConnect(s, Loopback(port));
    // The refusal may come from StartConnect itself or only while polling. Both are right, so
    // Settle runs only in the second case.
    if (started != platform::ConnectProgress::Failed) {
        EXPECT_EQ(Settle(net, s), platform::ConnectProgress::Failed);
    }
    net.CloseSocket(s);
}
