// Whether the launcher may try its window: a display that nothing answers on means console mode,
// for a forwarded TCP display as for a local socket.
#include "app/display_reach.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tamix {
namespace {

// Only DISPLAY is declared while a test runs.
class DisplayReachTest : public ::testing::Test {
  protected:
    DisplayReachTest() {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            if (const char* value = std::getenv(name)) {
                saved_.push_back({name, value});
            }
            ::unsetenv(name);
        }
    }
    ~DisplayReachTest() override {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            ::unsetenv(name);
        }
        for (const auto& [name, value] : saved_) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    std::vector<std::pair<std::string, std::string>> saved_;
};

// A listening socket on 127.0.0.1 at a free port above 6000; closed when it goes.
struct Listener {
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd, 5) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
    }
    ~Listener() { Close(); }
    void Close() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    int fd = -1;
    int port = 0;
};

std::optional<std::string> ReachOf(const std::string& display) {
    ::setenv("DISPLAY", display.c_str(), 1);
    return UnreachableDisplay();
}

TEST_F(DisplayReachTest, ATcpDisplayIsTriedOnlyWhenItsPortAccepts) {
    Listener listening;
    Listener closed;
    ASSERT_GT(listening.port, 6000);
    ASSERT_GT(closed.port, 6000);
    closed.Close();  // its port is free now: nothing listens there
    const std::string open = std::to_string(listening.port - 6000);
    const std::string silent = std::to_string(closed.port - 6000);
    struct Case {
        std::string display;
        bool tried;
    } cases[] = {
        {"127.0.0.1:" + open + ".0", true},
        {"127.0.0.1:" + open, true},
        {"tcp/127.0.0.1:" + open + ".0", true},
        {"127.0.0.1:" + silent + ".0", false},
        {"127.0.0.1:" + silent, false},
        {"tcp/127.0.0.1:" + silent, false},
        {"127.0.0.1:70000.0", false},  // beyond the last port
        {"127.0.0.1::0", true},        // DECnet: Qt judges
    };
    for (const Case& c : cases) {
        const std::optional<std::string> why = ReachOf(c.display);
        EXPECT_EQ(!why.has_value(), c.tried) << c.display << ": " << why.value_or("");
        if (why) {
            EXPECT_EQ(*why, "the display DISPLAY=" + c.display + " does not answer");
        }
    }
}

// Xorg listens in the abstract namespace too; the socket file may be missing then.
TEST_F(DisplayReachTest, ALocalDisplayAnswersOnItsAbstractSocket) {
    const std::string number = std::to_string(40000 + ::getpid() % 20000);
    const std::string name = "/tmp/.X11-unix/X" + number;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0) << std::strerror(errno);
    ASSERT_EQ(::listen(fd, 5), 0);
    EXPECT_EQ(ReachOf(":" + number + ".0"), std::nullopt);
    EXPECT_EQ(ReachOf("unix:" + number), std::nullopt);
    ::close(fd);
    EXPECT_EQ(ReachOf(":" + number), "the display DISPLAY=:" + number + " does not answer");
}

}  // namespace
}  // namespace tamix
