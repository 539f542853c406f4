#pragma once
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/temp_folder.h"

namespace tamix::testing {

// A temporary server root as an operator makes one: the launcher copied in, the three servers as
// copies of the stand-in, conf files with free ports and a small battle configuration; the settings
// hive and the autostart folder beside it. The launcher runs in console mode, driven through stdin.
// Whatever still runs from the root is killed by pid at the end.
class ConsoleLauncherRoot {
  public:
    ConsoleLauncherRoot(const std::string& launcherBin, const std::string& standInBin);
    ~ConsoleLauncherRoot();
    ConsoleLauncherRoot(const ConsoleLauncherRoot&) = delete;
    ConsoleLauncherRoot& operator=(const ConsoleLauncherRoot&) = delete;

    const std::filesystem::path& Base() const { return base_; }
    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path Hive() const { return base_ / "config" / "registry.reg"; }
    void Write(const std::string& relative, const std::string& text);

    // The launcher in console mode, its working directory the root.
    std::unique_ptr<ChildProcess> Start(std::vector<std::string> args = {"--console"});
    // The hive with these values under the root's installation key (before Start).
    void PresetSettings(const std::vector<std::pair<std::string, std::string>>& values);

  private:
    TempFolder temp_{"tamix-console-root"};
    std::string launcherBin_;
    std::filesystem::path base_, root_;
};

// Waits until `needle` stands `count` times in the launcher's stdout.
bool WaitForCount(ChildProcess& launcher, const std::string& needle, size_t count, int timeoutMs);
size_t CountOf(const std::string& text, const std::string& needle);
// The pid that `status` reports for "Login", "Char" or "Map"; 0 when none or no answer.
unsigned StatusPid(ChildProcess& launcher, const std::string& component);

}  // namespace tamix::testing
