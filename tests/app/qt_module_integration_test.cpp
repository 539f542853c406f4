// The launcher executable and its window module: console mode needs no Qt at all, and a launcher
// whose window module is missing or unusable says so and runs in console mode.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/child_process.h"
#include "support/temp_folder.h"

#ifdef TAMIX_LAUNCHER_BIN

namespace tamix {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;

constexpr char kNotARoot[] =
    "critical: Please, copy and start this application inside your eAthena / Freya Server Root!\n";

std::string Output(const std::string& command) {
    std::string text;
    std::FILE* pipe = ::popen(("timeout 30 " + command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return text;
    }
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
        text.append(buffer, n);
    }
    ::pclose(pipe);
    return text;
}

// What a machine without any Qt package must still have: the shared objects the file needs, directly
// (its NEEDED entries) and through them (as the loader resolves them).
std::string NeededLibraries(const std::string& file) {
    return Output("readelf -d '" + file + "'") + Output("ldd '" + file + "'");
}

TEST(QtModule, ConsoleExecutableNeedsNoQtLibrary) {
    const std::string launcher = NeededLibraries(TAMIX_LAUNCHER_BIN);
    ASSERT_NE(launcher.find("libc.so"), std::string::npos) << "readelf or ldd did not run:\n" << launcher;
    EXPECT_FALSE(std::regex_search(launcher, std::regex("libQt|libGL|libxcb|libX11"))) << launcher;
#ifdef TAMIX_QT_MODULE
    // The same check sees Qt where it is.
    const std::string module = NeededLibraries(TAMIX_QT_MODULE);
    EXPECT_NE(module.find("libQt6Widgets"), std::string::npos) << module;
#endif
}

// A copy of the launcher alone in a folder that is no server root: in console mode it says so on
// stderr and ends with 1; the window would show the same as a message box and wait.
class MovedLauncher : public ::testing::Test {
  protected:
    TempFolder temp_{"tamix-module-it"};  // removed after TearDown has stopped what runs in it
    void SetUp() override {
        base_ = fs::canonical(temp_.Path());
        fs::create_directories(base_ / "bin");
        fs::copy_file(TAMIX_LAUNCHER_BIN, Launcher());
    }
    void TearDown() override { testing::KillProcessesRunningFrom(base_.string()); }
    fs::path Launcher() const { return base_ / "bin" / "tamix-launcher"; }
    fs::path Beside() const { return base_ / "bin" / "tamix-launcher-qt.so"; }
    // Runs it with a display (the offscreen platform, should a window come up) and returns its stderr
    // once it ended.
    std::string RunWithDisplay() {
        ChildProcess::Options options;
        options.env = {{"TAMIX_REGISTRY", (base_ / "registry.reg").string()},
                       {"XDG_CONFIG_HOME", base_.string()}};
        options.unsetEnv = {"WAYLAND_DISPLAY"};
        if (display_.empty()) {
            options.env.insert(options.env.end(),
                               {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":tamix-offscreen"}});
        } else {
            options.env.push_back({"DISPLAY", display_});
            options.unsetEnv.push_back("QT_QPA_PLATFORM");
        }
        options.workingFolder = base_.string();
        ChildProcess launcher(Launcher().string(), options);
        EXPECT_EQ(launcher.Wait(15000), std::optional<int>(1)) << "did not run in console mode:\n"
                                                               << launcher.Err();
        EXPECT_EQ(launcher.Out(), "");
        return launcher.Err();
    }
    void ExpectConsoleModeBecause(const std::string& reason) {
        const std::string err = RunWithDisplay();
        const std::string line = err.substr(0, err.find('\n') + 1);
        EXPECT_EQ(line.rfind("tamix-launcher: ", 0), 0u) << err;
        EXPECT_NE(line.find(reason), std::string::npos) << err;
        EXPECT_NE(line.find("; running in console mode\n"), std::string::npos) << err;
        // Then the console's refusal outside a root: the folder it checked, then the message.
        const std::string rest = err.substr(line.size());
        EXPECT_EQ(rest.rfind("tamix-launcher: no conf/login_athena.conf in ", 0), 0u) << err;
        EXPECT_TRUE(rest.ends_with(kNotARoot)) << err;
    }

    fs::path base_;
    std::string display_;  // a real display to use instead of the offscreen platform
};

TEST_F(MovedLauncher, WithoutItsModuleRunsInConsoleMode) {
    if (fs::exists(fs::path(TAMIX_QT_MODULE_FOLDER) / "tamix-launcher-qt.so")) {
        GTEST_SKIP() << "a window module is installed in " << TAMIX_QT_MODULE_FOLDER;
    }
    ExpectConsoleModeBecause(
        "tamix-launcher-qt.so is neither beside the launcher nor in " TAMIX_QT_MODULE_FOLDER);
}

TEST_F(MovedLauncher, WithAModuleThatDoesNotLoadRunsInConsoleMode) {
    std::ofstream(Beside(), std::ios::binary) << "not a shared object\n";
    ExpectConsoleModeBecause(Beside().string() + " cannot be loaded (");
}

#ifdef TAMIX_QT_MODULE
// A port on 127.0.0.1 that was free a moment ago, or 0.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// Qt would end the program on a display that does not answer: a stale DISPLAY of a closed session.
TEST_F(MovedLauncher, WithADisplayThatDoesNotAnswerRunsInConsoleMode) {
    fs::copy_file(TAMIX_QT_MODULE, Beside());
    int number = 4242;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
        ++number;
    }
    // A forwarded display of an ssh session that ended: a port on 127.0.0.1 that nothing listens on.
    const int port = FreeLoopbackPort();
    ASSERT_GT(port, 6000);
    for (const std::string& form : {":" + std::to_string(number), "unix:" + std::to_string(number) + ".0",
                                    "127.0.0.1:" + std::to_string(port - 6000) + ".0"}) {
        display_ = form;
        ExpectConsoleModeBecause("the display DISPLAY=" + form + " does not answer");
    }
}

TEST_F(MovedLauncher, WithAModuleEveryUserMayWriteRunsInConsoleMode) {
    fs::copy_file(TAMIX_QT_MODULE, Beside());
    fs::permissions(Beside(), fs::perms::others_write, fs::perm_options::add);
    ExpectConsoleModeBecause(Beside().string() + " is writable by every user, so it is not loaded");
}

// Its group could change the code too, unless the group is root's.
TEST_F(MovedLauncher, WithAModuleItsGroupMayWriteRunsInConsoleMode) {
    fs::copy_file(TAMIX_QT_MODULE, Beside());
    fs::permissions(Beside(), fs::perms::group_write, fs::perm_options::add);
    if (::chown(Beside().c_str(), ::geteuid(), 65534) != 0) {
        GTEST_SKIP() << "cannot give the module another group here";
    }
    ExpectConsoleModeBecause(Beside().string() + " is writable by its group, so it is not loaded");
}
#endif

}  // namespace
}  // namespace tamix

#endif
