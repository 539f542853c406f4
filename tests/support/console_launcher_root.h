#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/server_root_files.h"

namespace tamix::testing {

// A temporary server root whose launcher runs in console mode, driven through stdin.
class ConsoleLauncherRoot : public ServerRootFiles {
  public:
    // The usual root: the three servers as copies of the stand-in, the small battle configuration.
    ConsoleLauncherRoot(const std::string& launcherBin, const std::string& standInBin);
    explicit ConsoleLauncherRoot(const Layout& layout) : ServerRootFiles(layout) {}

    // The launcher in console mode, its working directory the root; XDG_RUNTIME_DIR is base/run
    // when the layout has a runtime folder.
    std::unique_ptr<ChildProcess> Start(std::vector<std::string> args = {"--console"},
                                        int stdoutPipeBytes = 0) const;
};

// Waits until `needle` stands `count` times in the launcher's stdout.
bool WaitForCount(ChildProcess& launcher, const std::string& needle, size_t count, int timeoutMs);
size_t CountOf(const std::string& text, const std::string& needle);
// The pid that `status` reports for "Login", "Char" or "Map"; 0 when none or no answer.
unsigned StatusPid(ChildProcess& launcher, const std::string& component);

}  // namespace tamix::testing
