#include "support/console_launcher_root.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <thread>

#include "support/battle_conf.h"
#include "support/free_port.h"

namespace tamix::testing {

namespace fs = std::filesystem;

ConsoleLauncherRoot::ConsoleLauncherRoot(const std::string& launcherBin, const std::string& standInBin)
    : launcherBin_(launcherBin) {
    base_ = fs::canonical(temp_.Path());
    root_ = base_ / "root";
    fs::create_directories(root_ / "conf");
    fs::create_directories(base_ / "config");
    fs::copy_file(launcherBin_, root_ / "tamix-launcher");
    for (const char* name : {"login-server", "char-server", "map-server"}) {
        fs::copy_file(standInBin, root_ / name);
    }
    const std::string login = std::to_string(FreePort());
    Write("conf/login_athena.conf", "login_port: " + login + "\n");
    Write("conf/char_athena.conf", "login_ip: 127.0.0.1\nlogin_port: " + login +
                                       "\nchar_ip: 127.0.0.1\nchar_port: " + std::to_string(FreePort()) +
                                       "\nserver_name: Console\n");
    Write("conf/map_athena.conf", "map_ip: 127.0.0.1\nmap_port: " + std::to_string(FreePort()) + "\n");
    Write("conf/battle_athena.conf", kSmallBattleConf);
}

ConsoleLauncherRoot::~ConsoleLauncherRoot() {
    KillProcessesRunningFrom(root_.string());
}

void ConsoleLauncherRoot::Write(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary | std::ios::trunc) << text;
}

std::unique_ptr<ChildProcess> ConsoleLauncherRoot::Start(std::vector<std::string> args) {
    ChildProcess::Options options;
    options.args = std::move(args);
    options.env = {{"TAMIX_REGISTRY", Hive().string()}, {"XDG_CONFIG_HOME", (base_ / "config").string()}};
    options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    options.workingFolder = root_.string();
    return std::make_unique<ChildProcess>((root_ / "tamix-launcher").string(), options);
}

void ConsoleLauncherRoot::PresetSettings(const std::vector<std::pair<std::string, std::string>>& values) {
    auto child = Start({"--settings-key"});
    child->Wait(15000);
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
    std::ofstream(Hive(), std::ios::binary | std::ios::trunc) << text;
}

size_t CountOf(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

bool WaitForCount(ChildProcess& launcher, const std::string& needle, size_t count, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (CountOf(launcher.Out(), needle) < count) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

unsigned StatusPid(ChildProcess& launcher, const std::string& component) {
    const size_t before = launcher.Out().size();
    launcher.Write("status\n");
    const std::regex line(component + ": [A-Za-z]+, pid ([0-9]+), ");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string out = launcher.Out().substr(before);
        std::smatch match;
        if (std::regex_search(out, match, line)) {
            return static_cast<unsigned>(std::stoul(match[1]));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

}  // namespace tamix::testing
