#pragma once
#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_folder.h"

namespace tamix::testing {

// A temporary server root as an operator lays one out: base/root with the launcher copied in and
// conf/ naming free loopback ports, base/config for the settings hive and the autostart folder.
// Whatever still runs from the root is killed by pid before the folder is removed.
class ServerRootFiles {
  public:
    // Each member has an initialiser: GCC warns of those a designated initialiser leaves out.
    struct Layout {
        std::string prefix = "tamix-root";   // of the temporary folder's name
        std::string launcher{};              // copied in as tamix-launcher; "" for none
        std::string standIn{};               // copied in as the three servers; "" for none
        std::string qtModule{};              // copied beside the launcher; "" for none
        bool serverConf = true;              // false: a folder that is no server root, no conf/
        std::string serverName = "Console";  // server_name in conf/char_athena.conf
        bool battleConf = true;              // conf/battle_athena.conf, the small one
        bool runtimeFolder = false;          // base/run, owner only, as XDG_RUNTIME_DIR must be
    };

    explicit ServerRootFiles(const Layout& layout);
    ~ServerRootFiles();
    ServerRootFiles(const ServerRootFiles&) = delete;
    ServerRootFiles& operator=(const ServerRootFiles&) = delete;

    const std::filesystem::path& Base() const { return base_; }
    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path Hive() const { return base_ / "config" / "registry.reg"; }
    std::filesystem::path Runtime() const { return base_ / "run"; }
    std::filesystem::path Launcher() const { return root_ / "tamix-launcher"; }
    // Login, char and map port as the conf files give them; zeros without conf files.
    const std::array<int, 3>& Ports() const { return ports_; }
    int Port(int i) const { return ports_[static_cast<size_t>(i)]; }

    // A file of the root, its folders made as needed.
    void Write(const std::string& relative, const std::string& text);
    void AddStandIns(const std::string& standInBin);

    // The root's installation key, as the copied launcher gives it (--settings-key).
    std::string SettingsKey() const;
    // The hive with these values under the root's installation key (before the launcher starts).
    void PresetSettings(const std::vector<std::pair<std::string, std::string>>& values) const;
    // The day's log file (the root's one NNNNNNNN.log), "" when there is none.
    std::string LogFile() const;

  private:
    TempFolder temp_;  // first: removed only after the destructor has stopped what runs from it
    std::filesystem::path base_, root_;
    std::array<int, 3> ports_{};
};

}  // namespace tamix::testing
