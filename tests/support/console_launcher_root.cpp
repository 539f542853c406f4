#include "support/console_launcher_root.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include "support/wait_until.h"

namespace tamix::testing {

ConsoleLauncherRoot::ConsoleLauncherRoot(const std::string& launcherBin, const std::string& standInBin)
    : ServerRootFiles({.prefix = "tamix-console-root", .launcher = launcherBin, .standIn = standInBin}) {}

std::unique_ptr<ChildProcess> ConsoleLauncherRoot::Start(std::vector<std::string> args,
                                                         int stdoutPipeBytes) const {
    ChildProcess::Options options;
    options.args = std::move(args);
    options.env = {{"TAMIX_REGISTRY", Hive().string()}, {"XDG_CONFIG_HOME", (Base() / "config").string()}};
    options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    // Its control socket in base/run when the root has one, so that `ctl` can reach it there.
    if (std::filesystem::is_directory(Runtime())) {
        options.env.emplace_back("XDG_RUNTIME_DIR", Runtime().string());
    }
    // In the root, as operators run it: the launcher starts its servers in its own working
    // directory, and the servers read conf/ from theirs.
    options.workingFolder = Root().string();
    options.stdoutPipeBytes = stdoutPipeBytes;
    return std::make_unique<ChildProcess>(Launcher().string(), options);
}

size_t CountOf(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

bool WaitForCount(ChildProcess& launcher, const std::string& needle, size_t count, int timeoutMs) {
    return static_cast<bool>(WaitUntil([&] { return CountOf(launcher.Out(), needle) >= count; }, timeoutMs,
                                       needle + " in stdout"));
}

unsigned StatusPid(ChildProcess& launcher, const std::string& component) {
    const size_t before = launcher.Out().size();
    launcher.Write("status\n");
    const std::regex line(component + ": [A-Za-z]+, pid ([0-9]+), ");
    unsigned pid = 0;
    WaitUntil(
        [&] {
            const std::string out = launcher.Out().substr(before);
            std::smatch match;
            if (!std::regex_search(out, match, line)) {
                return false;
            }
            pid = static_cast<unsigned>(std::stoul(match[1]));
            return true;
        },
        10000);
    return pid;
}

}  // namespace tamix::testing
