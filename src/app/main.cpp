// tamix-launcher: builds the Linux platform and runs the Qt window (from its module) or console mode.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/display_reach.h"
#include "app/qt_module_loader.h"
#include "base/version.h"
#include "control/control_paths.h"
#include "control/ctl_client.h"
#include "core/settings_store.h"
#include "frontend/console/run_console.h"
#include "frontend/qt/module/qt_module.h"
#include "platform/linux/fd_terminal.h"
#include "platform/linux/linux_services.h"
#include "platform/linux/poll_watches.h"
#include "platform/linux/signal_pipe.h"
#include "platform/platform.h"

namespace {

constexpr const char* kUsage =
    "Usage: tamix-launcher [--console] [--root DIR] [--settings-key] [--help] [--version]\n"
    "       tamix-launcher ctl [--root DIR] COMMAND...\n"
    "Copy tamix-launcher into the root folder of an eAthena/Freya server installation and start it\n"
    "there. It starts, watches and restarts login-server, char-server and map-server.\n"
    "\n"
    "  --console       run in the terminal (the default when there is no display): the status log\n"
    "                  on stdout, questions on stderr, commands on stdin (type help)\n"
    "  --root DIR      watch the server root DIR instead of the executable's folder\n"
    "  ctl COMMAND     send one console command to the launcher of the root and print its answer\n"
    "                  (exit 0 done, 1 refused, 2 no launcher runs there), e.g. ctl status --json\n"
    "  --settings-key  print the name of this installation's settings key and end\n"
    "  --help          print this text and end\n"
    "  --version       print the version and end\n"
    "\n"
    "Settings live in $TAMIX_REGISTRY, else $XDG_CONFIG_HOME/tamix-launcher/registry.reg.\n";

// The folder of the running executable, without a trailing "/" (a file-system root gives "").
std::string ExecutableFolder() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        exe = std::filesystem::absolute("tamix-launcher", error);
    }
    std::string folder = exe.parent_path().string();
    while (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

// The root a --root option names, as the launcher names its folders: absolute, links resolved, no
// trailing "/" ("" for the file-system root).
std::string RootFolder(const std::string& dir) {
    std::string folder = control::ServerRootOf(dir);
    folder.pop_back();
    return folder;
}

// `ctl [--root DIR] COMMAND...`: the arguments after "ctl".
int RunCtlCommand(std::string root, int argc, char** argv, int first) {
    std::vector<std::string> words;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        if (words.empty() && (arg == "--root" || arg.rfind("--root=", 0) == 0)) {
            root = arg == "--root" ? (i + 1 < argc ? argv[++i] : "") : arg.substr(7);
            if (root.empty()) {
                std::fprintf(stderr, "tamix-launcher: --root needs a folder\n");
                return control::kCtlRefused;
            }
            continue;
        }
        words.push_back(arg);
    }
    control::CtlOptions options;
    options.outIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    options.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
    options.keyOfRoot = [](const std::string& serverRoot) {
        return tamix::SettingsStore::DeriveSettingsKey(serverRoot);
    };
    return control::RunCtl(root, words, std::cout, std::cerr, options);
}

bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

int main(int argc, char** argv) {
    bool console = false;
    bool settingsKey = false;
    std::string root;  // "" = the executable's folder
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("tamix-launcher %d.%d.%d\n", base::kVersionMajor, base::kVersionMinor,
                        base::kVersionPatch);
            return 0;
        }
        if (arg == "ctl") {
            return RunCtlCommand(root.empty() ? ExecutableFolder() + "/" : root, argc, argv, i + 1);
        }
        if (arg == "--root" || arg.rfind("--root=", 0) == 0) {
            std::string dir = arg == "--root" ? (i + 1 < argc ? argv[++i] : "") : arg.substr(7);
            if (dir.empty()) {
                std::fprintf(stderr, "tamix-launcher: --root needs a folder\n%s", kUsage);
                return 2;
            }
            root = dir;
        } else if (arg == "--settings-key") {
            settingsKey = true;
        } else if (arg == "--console") {
            console = true;
        } else if (arg.rfind("--", 0) == 0) {  // single-dash options are left for Qt
            std::fprintf(stderr, "tamix-launcher: unknown option '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    const std::string appFolder = root.empty() ? ExecutableFolder() : RootFolder(root);
    if (settingsKey) {
        std::printf("%s\n", tamix::SettingsStore::DeriveSettingsKey(appFolder + "/").c_str());
        return 0;
    }

    // Before anything runs: no signal may end the launcher with its servers unwatched. SIGINT and
    // SIGTERM stop them first; SIGPIPE and the signals it has no use for are ignored.
    platform::IgnoreUnusedSignals();
    platform::SignalPipe signalPipe;
    platform::LinuxServices linuxServices;
    platform::Platform& services = linuxServices.Services();
    services.terminationSignals = &signalPipe;
    services.windowModule = tamix::kQtModuleFileName;

    if (!console && HasDisplay()) {
        if (const std::optional<std::string> why = tamix::UnreachableDisplay()) {
            std::fprintf(stderr, "tamix-launcher: %s; running in console mode\n", why->c_str());
        } else if (std::optional<int> code =
                       tamix::RunQtModule(argc, argv, services, appFolder, ExecutableFolder())) {
            return *code;
        }
    }
    platform::FdConsoleStreams consoleStreams;  // stdin, stdout, stderr
    tamix::ConsoleIo io;
    io.streams = consoleStreams.Streams();
    io.waitForWatches = platform::PollWatches;
    io.colour = io.streams.out->IsTerminal() && std::getenv("NO_COLOR") == nullptr;
    return tamix::RunConsole(services, appFolder, io);
}
