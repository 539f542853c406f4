#include <gtest/gtest.h>

#include "platform/win32/autostart.h"
#include "platform/win32/clock.h"
#include "platform/win32/event_log.h"
#include "platform/win32/memory_status.h"
#include "platform/win32/network.h"
#include "platform/win32/registry.h"

namespace {

TEST(RegistryKeyPath, DropsLeadingTrailingAndEmptyParts) {
    struct Case {
        const char* key;
        const char* path;
    };
    const Case cases[] = {
        {"Software\\Tamix\\Servers\\", "Software\\Tamix\\Servers"},
        {"\\Software\\\\Tamix\\Servers\\ABC", "Software\\Tamix\\Servers\\ABC"},
        {"Software/Tamix", "Software/Tamix"},  // "/" is part of a key's name
        {"\\\\", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::RegistryKeyPath(c.key), c.path) << c.key;
    }
}

TEST(RunKeyAutostart, NamesTheValueByServerNameAndInstallationKey) {
    EXPECT_EQ(platform::RunKeyAutostart::ValueName("0123ABCD", "My Server"), "My Server [0123ABCD]");
    EXPECT_EQ(platform::RunKeyAutostart::ValueName("0123ABCD", ""), "Tamix Launcher [0123ABCD]");
}

TEST(Win32Clock, TicksOnAndTellsAWallClockTime) {
    const auto clock = platform::MakeWin32Clock();
    const int64_t first = clock->TickMs();
    EXPECT_GT(first, 0);
    EXPECT_GE(clock->TickMs(), first);
    const platform::LocalTime now = clock->Now();
    EXPECT_GE(now.Year, 2000);
    EXPECT_TRUE(now.Month >= 1 && now.Month <= 12);
    EXPECT_TRUE(now.Day >= 1 && now.Day <= 31);
    EXPECT_TRUE(now.WeekDay >= 0 && now.WeekDay <= 6);
}

TEST(Win32MemoryStatus, ReadsTheMachinesFiguresInBytes) {
    const platform::MemoryFigures figures = platform::MakeWin32MemoryStatus()->Read();
    EXPECT_GT(figures.TotalPhys, 16ull << 20);
    EXPECT_LE(figures.AvailPhys, figures.TotalPhys);
    EXPECT_LE(figures.AvailSwap, figures.TotalSwap);
}

TEST(Win32EventLog, OpensItsSourceAndWritesLongAndNonAsciiLines) {
    platform::Win32EventLog log;
    EXPECT_TRUE(log.Open());
    log.Write("Error: C:/Servers/Jos\xC3\xA9/conf: not found");
    log.Write(std::string(40000, 'x'));  // beyond what one event takes: cut, not refused
}

TEST(Win32Network, ParsesDottedAddressesAsWinsockDoes) {
    platform::Win32Network network;
    struct Case {
        const char* text;
        uint32_t address;
    };
    const Case cases[] = {
        {"127.0.0.1", 0x0100007Fu},
        {"10.1.2.3", 0x0302010Au},
        {"not an address", platform::kAddrNone},
        {"256.1.1.1", platform::kAddrNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(network.InetAddr(c.text), c.address) << c.text;
    }
}

TEST(Win32Network, ChecksTheVersionAndPairsStartupWithCleanup) {
    platform::Win32Network network;
    EXPECT_EQ(network.Startup(0x0000), 10092);  // below 1.0
    EXPECT_EQ(network.Startup(0x0202), 0);
    EXPECT_EQ(network.Startup(0x0101), 0);
    EXPECT_EQ(network.Cleanup(), 0);
    EXPECT_EQ(network.Cleanup(), 0);
    EXPECT_EQ(network.Cleanup(), 10093);  // WSANOTINITIALISED: nothing left to clean up
    // The object's own start-up still serves its sockets.
    const int32_t s = network.Socket(0, 1, 6);
    EXPECT_NE(s, platform::kInvalidSocket);
    EXPECT_EQ(network.CloseSocket(s), 0);
}

TEST(Win32Network, HandsOutSmallHandlesAndClosesOnlyItsOwn) {
    platform::Win32Network network;
    const int32_t a = network.Socket(2, 1, 6);
    const int32_t b = network.Socket(2, 1, 0);
    ASSERT_GE(a, 1);
    ASSERT_GE(b, 1);
    EXPECT_NE(a, b);
    EXPECT_LT(a, 1000);
    EXPECT_EQ(network.OpenSocketCount(), 2u);
    EXPECT_EQ(network.CloseSocket(a), 0);
    EXPECT_EQ(network.CloseSocket(a), -1);
    EXPECT_EQ(network.CloseSocket(-1), -1);
    EXPECT_EQ(network.CloseSocket(12345), -1);
    // A closed handle is not handed out again at once: a stale one finds nothing.
    const int32_t c = network.Socket(2, 1, 6);
    EXPECT_NE(c, a);
    EXPECT_EQ(network.OpenSocketCount(), 2u);
}

TEST(Win32Network, TellsTheProtocolOfItsSocketsOnly) {
    platform::Win32Network network;
    const int32_t s = network.Socket(2, 1, 0);
    ASSERT_NE(s, platform::kInvalidSocket);
    platform::ProtocolInfo info;
    ASSERT_TRUE(network.GetProtocolInfo(s, info));
    EXPECT_EQ(info.AddressFamily, 2);
    EXPECT_EQ(info.SocketType, 1);
    EXPECT_EQ(info.Protocol, 6);
    EXPECT_EQ(info.MaxSockAddr, 16);
    EXPECT_NE(info.ServiceFlags1 & 0x2u, 0u);  // guaranteed delivery
    EXPECT_FALSE(info.ProtocolName.empty());
    EXPECT_FALSE(network.GetProtocolInfo(s + 1, info));
    network.CloseSocket(s);
    EXPECT_FALSE(network.GetProtocolInfo(s, info));
}

TEST(Win32Network, LooksUpLocalhostAsIPv4) {
    platform::Win32Network network;
    const auto local = network.LookupHost("localhost");
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ((*local)[0], 127);
    const auto numeric = network.LookupHost("127.0.0.1");
    ASSERT_TRUE(numeric.has_value());
    EXPECT_EQ(*numeric, (std::array<uint8_t, 4>{127, 0, 0, 1}));
    EXPECT_FALSE(network.LookupHost("").has_value());
}

}  // namespace
