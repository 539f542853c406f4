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
#include "support/free_port.h"
#include "support/temp_folder.h"

#ifdef TAMIX_LAUNCHER_BIN

namespace tamix {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;

constexpr int kWaitMs = 15000;

// base/root holds the installation, base/config the settings hive.
class ConfRoot {
  public:
    ConfRoot() {
        base_ = fs::canonical(temp_.Path());
        root_ = base_ / "root";
        fs::create_directories(root_ / "conf");
        fs::create_directories(base_ / "config");
        fs::copy_file(TAMIX_LAUNCHER_BIN, root_ / "tamix-launcher");
        for (auto& port : ports_) {
            port = testing::FreePort();
        }
        Write("conf/login_athena.conf", "login_port: " + std::to_string(ports_[0]) + "\n");
        Write("conf/char_athena.conf", "login_ip: 127.0.0.1\nlogin_port: " + std::to_string(ports_[0]) +
                                           "\nchar_ip: 127.0.0.1\nchar_port: " + std::to_string(ports_[1]) +
                                           "\nserver_name: Conf\n");
        Write("conf/map_athena.conf", "map_ip: 127.0.0.1\nmap_port: " + std::to_string(ports_[2]) + "\n");
    }
    ~ConfRoot() {
        testing::KillProcessesRunningFrom(root_.string());
    }
    void Write(const std::string& relative, const std::string& text) {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative, std::ios::binary) << text;
    }
    std::unique_ptr<ChildProcess> Start(std::vector<std::string> args = {"--console"}) {
        ChildProcess::Options options;
        options.args = std::move(args);
        options.env = {{"TAMIX_REGISTRY", (base_ / "config" / "registry.reg").string()},
                       {"XDG_CONFIG_HOME", (base_ / "config").string()}};
        options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
        options.workingFolder = root_.string();
        return std::make_unique<ChildProcess>((root_ / "tamix-launcher").string(), options);
    }
    // A server of this root run in it, as one left running by an earlier launcher.
    std::unique_ptr<ChildProcess> RunServer(const std::string& name) {
        fs::copy_file(TAMIX_STANDIN_BIN, root_ / name, fs::copy_options::overwrite_existing);
        ChildProcess::Options options;
        options.workingFolder = root_.string();
        return std::make_unique<ChildProcess>((root_ / name).string(), options);
    }
    void PresetSettings(const std::vector<std::pair<std::string, std::string>>& values) {
        auto child = Start({"--settings-key"});
        child->Wait(kWaitMs);
        std::string key = child->Out();
        while (!key.empty() && key.back() == '\n') {
            key.pop_back();
        }
        std::string text =
            "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Tamix\\Servers\\" + key +
            "]\n";
        for (const auto& [name, value] : values) {
            text += "\"" + name + "\"=\"" + value + "\"\n";
        }
        std::ofstream(base_ / "config" / "registry.reg", std::ios::binary) << text;
    }
    const fs::path& Root() const { return root_; }
    std::string RootText() const { return root_.string(); }
    int Port(int i) const { return ports_[i]; }

  private:
    TempFolder temp_{"tamix-conf"};
    fs::path base_, root_;
    std::array<int, 3> ports_{};
};

// Not a configuration file at the configuration's place: the launcher neither waits on it nor reads a
// device without end; it ends at once with the Part's box and the real path with the reason on stderr.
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
    ::usleep(3500 * 1000);
    EXPECT_EQ(launcher->Out().find("Map server is freeze!... waiting..."), std::string::npos)
        << launcher->Out();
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
