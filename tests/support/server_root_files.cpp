#include "support/server_root_files.h"

#include <fstream>
#include <regex>

#include "support/battle_conf.h"
#include "support/child_process.h"
#include "support/free_port.h"
#include "support/read_file.h"

namespace tamix::testing {

namespace fs = std::filesystem;

ServerRootFiles::ServerRootFiles(const Layout& layout) : temp_(layout.prefix) {
    base_ = fs::canonical(temp_.Path());
    root_ = base_ / "root";
    fs::create_directories(layout.serverConf ? root_ / "conf" : root_);
    fs::create_directories(base_ / "config");
    if (layout.runtimeFolder) {
        fs::create_directory(Runtime());
        fs::permissions(Runtime(), fs::perms::owner_all);
    }
    if (!layout.launcher.empty()) {
        fs::copy_file(layout.launcher, Launcher());
    }
    if (!layout.qtModule.empty()) {
        fs::copy_file(layout.qtModule, root_ / fs::path(layout.qtModule).filename());
    }
    if (!layout.standIn.empty()) {
        AddStandIns(layout.standIn);
    }
    if (!layout.serverConf) {
        return;
    }
    ports_ = {FreePort(), FreePort(), FreePort()};
    const std::string login = std::to_string(ports_[0]);
    Write("conf/login_athena.conf", "login_port: " + login + "\n");
    Write("conf/char_athena.conf", "login_ip: 127.0.0.1\nlogin_port: " + login +
                                       "\nchar_ip: 127.0.0.1\nchar_port: " + std::to_string(ports_[1]) +
                                       "\nserver_name: " + layout.serverName + "\n");
    Write("conf/map_athena.conf", "map_ip: 127.0.0.1\nmap_port: " + std::to_string(ports_[2]) + "\n");
    if (layout.battleConf) {
        Write("conf/battle_athena.conf", kSmallBattleConf);
    }
}

ServerRootFiles::~ServerRootFiles() {
    KillProcessesRunningFrom(root_.string());
}

void ServerRootFiles::Write(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary | std::ios::trunc) << text;
}

void ServerRootFiles::AddStandIns(const std::string& standInBin) {
    for (const char* name : {"login-server", "char-server", "map-server"}) {
        fs::copy_file(standInBin, root_ / name);
    }
}

std::string ServerRootFiles::SettingsKey() const {
    ChildProcess::Options options;
    options.args = {"--settings-key"};
    options.env = {{"TAMIX_REGISTRY", Hive().string()}, {"XDG_CONFIG_HOME", (base_ / "config").string()}};
    options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    options.workingFolder = root_.string();
    ChildProcess child(Launcher().string(), options);
    child.Wait(15000);
    std::string key = child.Out();
    while (!key.empty() && key.back() == '\n') {
        key.pop_back();
    }
    return key;
}

void ServerRootFiles::PresetSettings(const std::vector<std::pair<std::string, std::string>>& values) const {
    std::string text =
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Tamix\\Servers\\" +
        SettingsKey() + "]\n";
    for (const auto& [name, value] : values) {
        text += "\"" + name + "\"=\"" + value + "\"\n";
    }
    std::ofstream(Hive(), std::ios::binary | std::ios::trunc) << text;
}

std::string ServerRootFiles::LogFile() const {
    for (const auto& entry : fs::directory_iterator(root_)) {
        if (std::regex_match(entry.path().filename().string(), std::regex("[0-9]{8}\\.log"))) {
            return ReadAll(entry.path());
        }
    }
    return "";
}

}  // namespace tamix::testing
