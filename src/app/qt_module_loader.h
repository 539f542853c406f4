#pragma once
#include <optional>
#include <string>

namespace platform {
struct Platform;
}

namespace tamix {

// Runs the Qt window from its module: the first of the module beside the executable (in
// executableFolder, wherever the root appFolder lies), the one of an install the executable lies in
// (its bin/ folder), and the installed library folder. Returns the
// window's exit code, or nothing after one line on stderr saying why the window cannot be had (no
// module, Qt missing, a module of another build or one that others may write), and then the
// caller runs console mode.
std::optional<int> RunQtModule(int argc, char** argv, platform::Platform& platform,
                               const std::string& appFolder, const std::string& executableFolder);

}  // namespace tamix
