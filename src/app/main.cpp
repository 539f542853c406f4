// tamix-launcher: builds the Linux platform and runs the Qt window (from its module) or console mode.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/qt_module_loader.h"
#include "base/version.h"
#include "core/settings_store.h"
#include "frontend/console/run_console.h"
#include "platform/linux/linux_services.h"
#include "platform/linux/signal_pipe.h"
#include "platform/platform.h"

namespace {

constexpr const char* kUsage =
    "Usage: tamix-launcher [--console] [--settings-key] [--help] [--version]\n"
    "Copy tamix-launcher into the root folder of an eAthena/Freya server installation and start it\n"
    "there. It starts, watches and restarts login-server, char-server and map-server.\n"
    "\n"
    "  --console       run in the terminal (the default when there is no display): the status log\n"
    "                  on stdout, questions on stderr, commands on stdin (type help)\n"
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

bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

int main(int argc, char** argv) {
    bool console = false;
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
        if (arg == "--settings-key") {
            std::printf("%s\n", tamix::SettingsStore::DeriveSettingsKey(ExecutableFolder() + "/").c_str());
            return 0;
        }
        if (arg == "--console") {
            console = true;
        } else if (arg.rfind("--", 0) == 0) {  // single-dash options are left for Qt
            std::fprintf(stderr, "tamix-launcher: unknown option '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }

    // Before anything runs: SIGINT and SIGTERM must not end the launcher with its servers unwatched.
    platform::SignalPipe signalPipe;
    platform::LinuxServices linuxServices;
    platform::Platform& services = linuxServices.Services();
    services.terminationSignals = &signalPipe;

    const std::string appFolder = ExecutableFolder();
    if (!console && HasDisplay()) {
        if (std::optional<int> code = tamix::RunQtModule(argc, argv, services, appFolder)) {
            return *code;
        }
    }
    tamix::ConsoleIo io;
    io.colour = ::isatty(STDOUT_FILENO) == 1 && std::getenv("NO_COLOR") == nullptr;
    return tamix::RunConsole(services, appFolder, io);
}
