// The real tamix-launcher in temporary server roots, reading the servers' configuration as the servers
// read it: imports followed, ports probed where the servers listen, and files that are not
// configuration refused at once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "support/child_process.h"
#include "support/console_launcher_root.h"
#include "support/free_port.h"

#ifdef TAMIX_LAUNCHER_BIN

namespace tamix {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;

constexpr int kWaitMs = 15000;

// No servers in the root: a test runs the one it needs.
class ConfRoot : public testing::ConsoleLauncherRoot {
  public:
    ConfRoot()
        : ConsoleLauncherRoot({.prefix = "tamix-conf",
                               .launcher = TAMIX_LAUNCHER_BIN,
                               .serverName = "Conf",
                               .battleConf = false}) {}
    // A server of this root run in it, as one left running by an earlier launcher.
    std::unique_ptr<ChildProcess> RunServer(const std::string& name) {
        fs::copy_file(TAMIX_STANDIN_BIN, Root() / name, fs::copy_options::overwrite_existing);
        ChildProcess::Options options;
        options.workingFolder = Root().string();
        return std::make_unique<ChildProcess>((Root() / name).string(), options);
    }
    std::string RootText() const { return Root().string(); }
};

// Not a configuration file at the configuration's place: the launcher neither waits on it nor reads a
// device without end; it ends at once with the "can't be loaded" box and the real path with the reason on
// stderr.
TEST(ConfReadingIntegration, ConfigurationThatIsNotAFileEndsTheLauncherAtOnce) {
    struct Case {
        const char* what;
        const char* file;
        std::function<void(const fs::path&)> plant;
        const char* reason;
    } cases[] = {
        {"a FIFO", "char_athena.conf", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "it is not a regular file"},
        {"a link to /dev/zero", "char_athena.conf",
         [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "it is not a regular file"},
        {"missing", "map_athena.conf", [](const fs::path&) {}, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConfRoot root;
        const fs::path path = root.Root() / "conf" / c.file;
        fs::remove(path);
        c.plant(path);
        const auto before = std::chrono::steady_clock::now();
        auto launcher = root.Start();
        ASSERT_EQ(launcher->Wait(kWaitMs), std::optional<int>(1));
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
        const std::string err = launcher->Err();
        EXPECT_NE(err.find("critical: " + root.RootText() + "/" + c.file + " file can't be loaded\n"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("tamix-launcher: " + path.string() + ": " + c.reason + "\n"), std::string::npos)
            << err;
        EXPECT_EQ(launcher->Out(), "");
    }
}

#ifdef TAMIX_STANDIN_BIN
// The operator's port in conf/import/map_conf.txt, written with a tab and a comment: the map server
// listens there, the launcher probes there, and its freeze watch sees exactly that server.
TEST(ConfReadingIntegration, APortSetInTheImportIsTheOneProbedAndNoKillFollows) {
    ConfRoot root;
    const int stock = root.Port(2);
    const int mine = testing::FreePort();
    root.Write("conf/map_athena.conf", "map_ip: 127.0.0.1\nmap_port: " + std::to_string(stock) +
                                           "\nimport: conf/import/map_conf.txt\n");
    root.Write("conf/import/map_conf.txt", "map_port:\t" + std::to_string(mine) + " // game port\n");
    auto server = root.RunServer("map-server");
    ASSERT_TRUE(server->WaitForOut("listening on 127.0.0.1:" + std::to_string(mine), kWaitMs))
        << server->Err();

    root.PresetSettings({{"MapAutoStart", "1"},
                         {"MapAutoKillEnabled", "1"},
                         {"MapTimeout", "5"},
                         {"MapChkInterval", "1000"}});
    auto launcher = root.Start();
    ASSERT_TRUE(launcher->WaitForOut("Listening Map Server\n", kWaitMs))
        << launcher->Out() << launcher->Err();
    EXPECT_NE(launcher->Out().find(": Map Server:  127.0.0.1:" + std::to_string(mine) + "\n"),
              std::string::npos)
        << launcher->Out();
    EXPECT_NE(launcher->Out().find("Map Server under control ["), std::string::npos);

    // A few probes pass without a freeze; then a freeze of that very server is seen, and its end.
    EXPECT_FALSE(launcher->WaitForOut("Map server is freeze!... waiting...", 3500)) << launcher->Out();
    server->Signal(SIGUSR1);
    ASSERT_TRUE(launcher->WaitForOut("Map server is freeze!... waiting...\n", 5000)) << launcher->Out();
    server->Signal(SIGUSR2);
    ASSERT_TRUE(launcher->WaitForOut("Map server is back!\n", 5000)) << launcher->Out();
    EXPECT_EQ(launcher->Out().find("Shuting down Map..."), std::string::npos);
    EXPECT_FALSE(server->Wait(0).has_value());  // the same process runs on
}
#endif

}  // namespace
}  // namespace tamix

#endif
