#include "core/conf_values.h"

#include <gtest/gtest.h>

namespace tamix {
namespace {

constexpr const char* kNone = "<none>";

std::optional<std::string> Value(const char* text) {
    return text == kNone ? std::nullopt : std::optional<std::string>(text);
}

TEST(ConfValues, PortsAreReadAsTheServersReadThem) {
    struct Case {
        const char* value;  // after the key's colon, as written
        int32_t port;
        PortReading reading;
    } cases[] = {
        {" 6900", 6900, PortReading::Read},
        {"6900", 6900, PortReading::Read},
        {" 30221 // game port", 30221, PortReading::Read},
        {"\t5122", 5122, PortReading::Read},
        {" \t 5122\t", 5122, PortReading::Read},
        {" 5122abc", 5122, PortReading::Read},
        {" +80", 80, PortReading::Read},
        {" 65535", 65535, PortReading::Read},
        {" 1", 1, PortReading::Read},
        {kNone, 0, PortReading::Missing},
        {" abc", 0, PortReading::NotANumber},
        {" // 6900", 0, PortReading::NotANumber},
        {" -", 0, PortReading::NotANumber},
        {" 0", 0, PortReading::OutOfRange},
        {" -1", -1, PortReading::OutOfRange},
        {" 65536", 65536, PortReading::OutOfRange},
        {" 0x1F", 0, PortReading::OutOfRange},  // atoi stops at the x
        {" 99999999999999999999", 0, PortReading::OutOfRange},
    };
    for (const Case& c : cases) {
        const ConfPort port = ReadConfPort(Value(c.value));
        EXPECT_EQ(port.port, c.port) << c.value;
        EXPECT_EQ(port.reading, c.reading) << c.value;
    }
}

TEST(ConfValues, HostsLoseTheBlanksAndTabsAroundThem) {
    struct Case {
        const char* value;
        const char* host;
    } cases[] = {{" 127.0.0.1", "127.0.0.1"},
                 {"\t10.0.0.1\t", "10.0.0.1"},
                 {"192.168.0.5 ", "192.168.0.5"},
                 {" my.host.example", "my.host.example"},
                 {" \t", ""},
                 // A Windows file whose lines end in CR CR LF: the servers stop at the first CR.
                 {" 127.0.0.1\r", "127.0.0.1"},
                 {"\t10.0.0.1 \r\r", "10.0.0.1"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ConfHost(c.value), c.host) << c.value;
    }
}

TEST(ConfValues, TheProbeGoesWhereTheServerListens) {
    struct Case {
        const char* bindIp;
        const char* announced;
        const char* probed;
    } cases[] = {
        {kNone, kNone, "127.0.0.1"},
        {kNone, " 10.0.0.1", "10.0.0.1"},
        {" 192.168.1.2", " 203.0.113.7", "192.168.1.2"},  // announced to players, maybe not reachable here
        {"\t127.0.0.1\t", " 203.0.113.7", "127.0.0.1"},
        {" 0.0.0.0", " 10.0.0.1", "10.0.0.1"},  // every address: the announced one is among them
        {" 0.0.0.0", kNone, "127.0.0.1"},
        {" \t", " 10.0.0.1", "10.0.0.1"},
        {kNone, " \t", "127.0.0.1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProbeAddress(Value(c.bindIp), Value(c.announced)), c.probed)
            << (c.bindIp == kNone ? "-" : c.bindIp) << " / " << (c.announced == kNone ? "-" : c.announced);
    }
}

}  // namespace
}  // namespace tamix
