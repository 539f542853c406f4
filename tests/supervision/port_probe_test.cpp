/*
 * Drives the port probe against a fake network and checks the boolean answer together with the
 * traffic behind it: connects, closes and host lookups. A probe creates a socket, reads the
 * address family from its protocol information, connects and closes, and the probe tests follow
 * that path with one stage failing at a time. The later tests take the helpers separately: the
 * 16-bit port conversion, the Winsock error texts, the parsing of the version setting and the
 * CProtocol record. Starting Winsock is tested through the supervision fixture, because the
 * requested version comes from the registry.
 */
#include "supervision/port_probe.h"

#include <stdexcept>

#include "supervision/c_protocol.h"
#include "supervision_fixture.h"

namespace tamix::testing {
namespace {

class PortProbeTest : public ::testing::Test {
  public:
    // Must stay declared before the probe: members are built in declaration order, and the probe
    // is constructed from this network.
    FakeNetwork network;
    PortProbe probe{network};
};

TEST_F(PortProbeTest, ListeningPortAnswersAndNoSocketIsLeftOpen) {
    network.Listen(6900);
    EXPECT_TRUE(probe.ProbePort("127.0.0.1", 6900));
    EXPECT_FALSE(probe.ProbePort("127.0.0.1", 6901));
    EXPECT_TRUE(network.Open.empty());
    // One close for each probe, so the refused connect to 6901 releases its socket just as the
    // answered one to 6900 does.
    EXPECT_EQ(network.Closes.size(), 2u);
    ASSERT_EQ(network.Connects.size(), 2u);
    EXPECT_EQ(network.Connects[0].Family, 2);  // from the socket's protocol information
    EXPECT_EQ(network.Connects[0].Addr, 0x7F000001u);
}

TEST_F(PortProbeTest, NamesAreLookedUpWithoutBlanksAndAddressesWithoutLookup) {
    network.Listen(5121);
    network.Hosts["game.local"] = 0x7F000001;
    EXPECT_TRUE(probe.ProbePort("  game.local ", 5121));
    EXPECT_EQ(network.Lookups, std::vector<std::string>{"game.local"});
    // Drops the lookup of game.local, so the emptiness checked below speaks only for the numeric
    // address.
    network.Lookups.clear();
    EXPECT_TRUE(probe.ProbePort("127.0.0.1", 5121));
    EXPECT_TRUE(network.Lookups.empty());
    EXPECT_TRUE(probe.ProbePort(" 127.0.0.1", 5121));  // the blank the configuration line leaves
    EXPECT_FALSE(probe.ProbePort("unknown.local", 5121));
    // The three are game.local and the numeric address without and with its leading blank.
    EXPECT_EQ(network.Connects.size(), 3u);  // an unknown host is never connected to
}

TEST_F(PortProbeTest, NothingIsTriedWithoutAHostOrAUsablePort) {
    network.Listen(6900);
    // Cut to 16 bits, several of these would become usable ports: 100000 turns into 34464 and
    // -65535 into 1. A false answer proves little here, since only 6900 listens; the empty
    // Connects below shows that the range check comes before any connect.
    for (int32_t port : {0, -1, 65536, 100000, -65535}) {
        EXPECT_FALSE(probe.ProbePort("127.0.0.1", port)) << port;
    }
    EXPECT_FALSE(probe.ProbePort("", 6900));
    EXPECT_TRUE(network.Connects.empty());
    EXPECT_TRUE(network.Open.empty());
}

TEST_F(PortProbeTest, PortsAboveTheSignedRangeAreProbedAsThemselves) {
    // From 32768 upwards the port no longer fits a signed 16-bit value; 40000, for example,
    // becomes -25536 there. The port that reaches the connect must still read 40000.
    for (int32_t port : {32767, 32768, 40000, 65535}) {
        network.Listen(static_cast<uint16_t>(port));
        EXPECT_TRUE(probe.ProbePort("127.0.0.1", port)) << port;
        EXPECT_EQ(network.Connects.back().Port, port);
    }
}

TEST_F(PortProbeTest, FailedSocketStillClosesAndGivesFalse) {
    network.Listen(6900);
    network.SocketsFail = true;
    EXPECT_FALSE(probe.ProbePort("127.0.0.1", 6900));
    // The failed handle itself, -1, is handed to the close, so closing does not depend on the
    // socket having been created.
    EXPECT_EQ(network.Closes, std::vector<int32_t>{-1});
    EXPECT_TRUE(network.Connects.empty());
}

TEST_F(PortProbeTest, FailedProtocolQueryLeavesFamilyZeroAndTheConnectFails) {
    network.Listen(6900);
    network.ProtocolInfoFails = true;
    EXPECT_FALSE(probe.ProbePort("127.0.0.1", 6900));
    // The failed query does not end the probe: one connect is still made, with family 0, and it is
    // that connect which fails.
    ASSERT_EQ(network.Connects.size(), 1u);
    EXPECT_EQ(network.Connects[0].Family, 0);
}

TEST_F(PortProbeTest, ConnectSocketRefusesBadArguments) {
    network.Listen(6900);
    // A real handle and a listening port, so each refusal below comes from the one bad argument in
    // its call. The last call, with nothing wrong, returns 0.
    const int32_t s = probe.CreateTcpSocket();
    EXPECT_EQ(probe.ConnectSocket(0, "127.0.0.1", 6900), -1);
    EXPECT_EQ(probe.ConnectSocket(-1, "127.0.0.1", 6900), -1);
    EXPECT_EQ(probe.ConnectSocket(s, "", 6900), -1);
    EXPECT_EQ(probe.ConnectSocket(s, "127.0.0.1", 0), -1);
    EXPECT_TRUE(network.Connects.empty());
    EXPECT_EQ(probe.ConnectSocket(s, "127.0.0.1", 6900), 0);
}

// Ports above 32767 come out as the value minus 65536: 40000 gives -25536 and 65535 gives -1.
// Anything outside 0 to 65535 throws instead of being cut to 16 bits.
TEST(PortToInteger, KeepsTheBitPattern) {
    const std::pair<int32_t, int16_t> table[] = {{0, 0},          {1, 1},          {32767, 32767},
                                                 {32768, -32768}, {40000, -25536}, {65535, -1}};
    for (auto [port, value] : table) {
        EXPECT_EQ(PortToInteger(port), value) << port;
    }
    EXPECT_THROW(PortToInteger(-1), std::overflow_error);
    EXPECT_THROW(PortToInteger(65536), std::overflow_error);
}

// Codes without a text of their own, 0 and negative ones included, share one fallback, so a caller
// gets something printable in these cases too.
TEST(WinsockErrorText, KnownAndUnknownCodes) {
    const std::pair<int32_t, const char*> table[] = {
        {10004, "Interrupted function call."},
        {10047, "Address family not supported by protocol family."},
        {10061, "Connection refused."},
        {10092, "Winsock.dll version out of range."},
        {10093, "Successful WSAStartup not yet performed."},
        {11004, "Valid name, no data record of requested type."},
        {0, "Unknown error."},
        {10059, "Unknown error."},
        {-1, "Unknown error."},
    };
    for (auto [code, text] : table) {
        EXPECT_EQ(WinsockErrorText(code), text) << code;
    }
}

TEST(WinsockVersionSetting, DecimalOrAmpersandHex) {
    // The setting is decimal or, after &H in either case, hexadecimal: 0x202 is 2 * 256 + 2 = 514.
    // Surrounding blanks are ignored. An empty optional means unusable text, which keeps it apart
    // from a valid 0; 65536 is one past the largest 16-bit value.
    const std::pair<const char*, std::optional<uint16_t>> table[] = {
        {"&H202", 0x202},   {"514", 0x202},       {"&h101", 0x101},        {" &H202 ", 0x202},
        {"0", 0},           {"&HFFFF", 0xFFFF},   {"65536", std::nullopt}, {"abc", std::nullopt},
        {"", std::nullopt}, {"&H", std::nullopt}, {"2.2", std::nullopt},   {"-1", std::nullopt},
    };
    for (auto [text, version] : table) {
        EXPECT_EQ(ParseWinsockVersion(text), version) << text;
    }
}

using WinsockStart = SupervisionTest;

TEST_F(WinsockStart, AsksForTheVersionOfTheCommonSetting) {
    struct Case {
        std::optional<std::string> setting;
        uint16_t version;
    };
    // The case without a setting has to come first, because nothing removes the value a later case
    // writes to the registry. Unusable text falls back to 0x202, the same as no setting.
    const Case cases[] = {{std::nullopt, 0x202}, {"514", 0x202}, {"&H101", 0x101}, {"not a number", 0x202}};
    for (const auto& c : cases) {
        network.StartupVersions.clear();
        if (c.setting) {
            f.registry.Set("Software\\Tamix\\Servers", "Winsock", *c.setting);
        }
        std::string error;
        EXPECT_TRUE(S().StartWinsock(error));
        ASSERT_EQ(network.StartupVersions.size(), 1u);
        EXPECT_EQ(network.StartupVersions[0], c.version) << c.setting.value_or("(none)");
    }
}

TEST_F(WinsockStart, FailureGivesTheErrorText) {
    const std::pair<int32_t, const char*> table[] = {{10092, "Winsock.dll version out of range."},
                                                     {12345, "Unknown error."}};
    for (auto [code, text] : table) {
        network.StartupResult = code;
        std::string error;
        EXPECT_FALSE(S().StartWinsock(error));
        EXPECT_EQ(error, text);
    }
    S().StopWinsock();
    // Two failed starts and one stop give a single cleanup, so a failed start does not add one of
    // its own.
    EXPECT_EQ(network.CleanupCalls, 1);
}

TEST(CProtocolRecord, FreshRecordIsEmpty) {
    CProtocol record;
    EXPECT_FALSE(record.Connectionless());
    EXPECT_FALSE(record.MatchesProtocolZero());
    EXPECT_EQ(record.AddressFamily(), 0);
    EXPECT_EQ(record.ProviderId(), "");
    EXPECT_EQ(record.ProtocolName(), "");
    int32_t s = 5;
    EXPECT_FALSE(record.GetBySocketHandle(s));  // no network to ask
}

TEST(CProtocolRecord, FilledFromTheSocketsProtocolInformation) {
    FakeNetwork network;
    CProtocol record(&network);
    int32_t s = network.Socket(0, 1, 6);
    ASSERT_TRUE(record.GetBySocketHandle(s));
    // service flags 0x20066: bits 1, 2, 5, 6 and 17; provider flags 0x8: bit 3
    EXPECT_FALSE(record.Connectionless());
    // Bits 1 and 2 stand for delivery and order, 5 and 6 for graceful close and expedited data, 17
    // for IFS handles. Bits 0, 3 and 18 are clear, hence not connectionless, not message oriented
    // and no partial messages.
    EXPECT_TRUE(record.GuaranteedDelivery());
    EXPECT_TRUE(record.GuaranteedOrder());
    EXPECT_FALSE(record.MessageOriented());
    EXPECT_TRUE(record.GracefulClose());
    EXPECT_TRUE(record.ExpeditedData());
    EXPECT_TRUE(record.IFSHandles());
    EXPECT_FALSE(record.PartialMessage());
    EXPECT_FALSE(record.MultipleProtoEntries());
    EXPECT_TRUE(record.MatchesProtocolZero());
    EXPECT_EQ(record.ProviderId(), "{E70F1AA0-AB8B-11CF-8CA3-00805F48A192}");
    EXPECT_EQ(record.AddressFamily(), 2);
    EXPECT_EQ(record.SocketType(), 1);
    EXPECT_EQ(record.Protocol(), 6);
    EXPECT_EQ(record.MaxSockAddr(), 16);
    EXPECT_EQ(record.ProtocolName(), "TCP/IP");

    // 23 differs from both the 2 a query fills in and the 0 of a fresh record, so the last check
    // can tell an untouched field from a refilled or a cleared one.
    record.AddressFamily(23);
    EXPECT_EQ(record.AddressFamily(), 23);
    network.ProtocolInfoFails = true;
    EXPECT_FALSE(record.GetBySocketHandle(s));
    EXPECT_EQ(record.AddressFamily(), 23);  // a failed query leaves the fields
}

}  // namespace
}  // namespace tamix::testing
