#include "support/server_root_files.h"

#include <fstream>

#include "support/battle_conf.h"
#include "support/child_process.h"
#include "support/free_port.h"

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
    fs::copy_file(layout.launcher, Launcher());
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

}  // namespace tamix::testing
