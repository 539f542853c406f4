// tamix-launcher.exe: builds the Win32 platform and runs the window, or console mode with --console
// (or where the session has no desktop).
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/win32/gui_console.h"
#include "base/version.h"
#include "control/control_paths.h"
#include "control/ctl_client.h"
#include "core/settings_store.h"
#include "frontend/console/run_console.h"
#include "frontend/win32/run_win32.h"
#include "platform/platform.h"
#include "platform/win32/console_control.h"
#include "platform/win32/console_streams.h"
#include "platform/win32/ctrl_c_sender.h"
#include "platform/win32/system/wide_text.h"
#include "platform/win32/wait_watches.h"
#include "platform/win32/win32_services.h"

// Last: its macros (HKEY_LOCAL_MACHINE ...) would rename the launcher's own names above.
#include <windows.h>

namespace {

constexpr const char* kUsage =
    "Usage: tamix-launcher [--console] [--root DIR] [--settings-key] [--help] [--version]\n"
    "       tamix-launcher ctl [--root DIR] COMMAND...\n"
    "Copy tamix-launcher.exe into the root folder of an eAthena/Freya server installation and start it\n"
    "there. It starts, watches and restarts login-server.exe, char-server.exe and map-server.exe.\n"
    "\n"
    "  --console       run in the console instead of the window: the status log on stdout,\n"
    "                  questions on stderr, commands on stdin (type help)\n"
    "  --root DIR      watch the server root DIR instead of the executable's folder\n"
    "  ctl COMMAND     send one console command to the launcher of the root and print its answer\n"
    "                  (exit 0 done, 1 refused, 2 no launcher runs there), e.g. ctl status --json\n"
    "  --settings-key  print the name of this installation's settings key and end\n"
    "  --help          print this text and end\n"
    "  --version       print the version and end\n"
    "\n"
    "Settings live in the registry under HKEY_CURRENT_USER\\Software\\Tamix\\Servers\\<settings key>.\n";

// The running executable's full path.
std::string ExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return "tamix-launcher.exe";
        }
        if (length < path.size()) {
            path.resize(length);
            return base::Narrow(path);
        }
        path.resize(path.size() * 2);
    }
}

// The folder of a path, without a trailing separator.
std::string FolderOf(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? "." : path.substr(0, cut);
}

// The root a --root option names, as the launcher names its folders: absolute, links resolved, no
// trailing separator.
std::string RootFolder(const std::string& dir) {
    std::string folder = control::ServerRootOf(dir);
    folder.pop_back();
    return folder;
}

int RunCtlCommand(std::string root, const std::vector<std::string>& args, size_t first) {
    std::vector<std::string> words;
    for (size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (words.empty() && (arg == "--root" || arg.rfind("--root=", 0) == 0)) {
            root = arg == "--root" ? (i + 1 < args.size() ? args[++i] : "") : arg.substr(7);
            if (root.empty()) {
                std::fprintf(stderr, "tamix-launcher: --root needs a folder\n");
                return control::kCtlRefused;
            }
            continue;
        }
        words.push_back(arg);
    }
    control::CtlOptions options;
    options.outIsTerminal =
        platform::KindOfHandle(::GetStdHandle(STD_OUTPUT_HANDLE)) == platform::StreamKind::Console;
    options.errIsTerminal =
        platform::KindOfHandle(::GetStdHandle(STD_ERROR_HANDLE)) == platform::StreamKind::Console;
    options.keyOfRoot = [](const std::string& serverRoot) {
        return tamix::SettingsStore::DeriveSettingsKey(serverRoot);
    };
    return control::RunCtl(root, words, std::cout, std::cerr, options);
}

enum class FrontEnd { Console, Window };

// The window unless console mode is asked for or the session has no desktop to show it on.
FrontEnd PickFrontEnd(bool consoleAsked) {
    return !consoleAsked && app::HasDesktop() ? FrontEnd::Window : FrontEnd::Console;
}

int RunConsoleMode(platform::Platform& services, const std::string& appFolder) {
    platform::Win32ConsoleStreams consoleStreams;  // stdin, stdout, stderr
    tamix::ConsoleIo io;
    io.streams = consoleStreams.Streams();
    io.waitForWatches = platform::WaitForWatchesOnly;
    io.colour = io.streams.out->IsTerminal() && std::getenv("NO_COLOR") == nullptr;
    return tamix::RunConsole(services, appFolder, io);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // A copy of the launcher run for one job inside a server's console (`--send-ctrl-c PID`).
    if (const std::optional<int> helper = platform::RunHelperMode(argc, argv)) {
        return *helper;
    }
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        args.push_back(base::Narrow(argv[i]));
    }
    // A window program: anything but --root DIR is a console's use (console mode, ctl, --help, a
    // wrong option), which takes the starting program's console or opens one.
    bool consoleUse = false;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--root") {
            ++i;
        } else if (args[i].rfind("--root=", 0) != 0) {
            consoleUse = true;
        }
    }
    if (consoleUse) {
        app::AttachConsoleIfNone();
    }
    const std::string executable = ExecutablePath();
    bool console = false;
    bool settingsKey = false;
    std::string root;  // "" = the executable's folder
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h" || arg == "/?") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("tamix-launcher %d.%d.%d\n", base::kVersionMajor, base::kVersionMinor,
                        base::kVersionPatch);
            return 0;
        }
        if (arg == "ctl") {
            return RunCtlCommand(root.empty() ? FolderOf(executable) + "\\" : root, args, i + 1);
        }
        if (arg == "--root" || arg.rfind("--root=", 0) == 0) {
            std::string dir = arg == "--root" ? (i + 1 < args.size() ? args[++i] : "") : arg.substr(7);
            if (dir.empty()) {
                std::fprintf(stderr, "tamix-launcher: --root needs a folder\n%s", kUsage);
                return 2;
            }
            root = dir;
        } else if (arg == "--settings-key") {
            settingsKey = true;
        } else if (arg == "--console") {
            console = true;
        } else {
            std::fprintf(stderr, "tamix-launcher: unknown option '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    const std::string appFolder = root.empty() ? FolderOf(executable) : RootFolder(root);
    if (settingsKey) {
        std::printf("%s\n", tamix::SettingsStore::DeriveSettingsKey(appFolder + "\\").c_str());
        return 0;
    }

    // Before anything runs: Ctrl-C, a closed console and the session's end stop the servers first.
    platform::ConsoleControlSignals signals;
    platform::Win32Services win32Services(executable);
    platform::Platform& services = win32Services.Services();
    services.terminationSignals = &signals;

    int code = 0;
    switch (PickFrontEnd(console)) {
        case FrontEnd::Console:
            app::TakeConsoleForConsoleMode();
            code = RunConsoleMode(services, appFolder);
            break;
        case FrontEnd::Window:
            code = tamix::win32::RunWin32(services, appFolder);
            break;
    }
    // A handler holding the process for a closed console or the session's end may let it go now.
    signals.Done();
    return code;
}
