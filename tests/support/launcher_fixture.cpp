#include "support/launcher_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/path_text.h"
#include "core/settings_store.h"
#include "core/status_log.h"
#include "support/battle_conf.h"

namespace tamix::testing {

namespace fs = std::filesystem;

LauncherFixture::LauncherFixture() : clock([this] { return scheduler_->NowMs(); }) {
    root_ = base::TextOf(temp_.Path());
    WriteFile("conf/login_athena.conf", "login_port: 6900\n");
    WriteFile("conf/char_athena.conf",
              "login_ip: 127.0.0.1\nlogin_port: 6900\nchar_ip: 127.0.0.1\n"
              "char_port: 6121\nserver_name: TestServer\n");
    WriteFile("conf/map_athena.conf", "map_ip: 127.0.0.1\nmap_port: 5121\n");
    WriteFile("conf/battle_athena.conf", kSmallBattleConf);
    platform.registry = &registry;
    platform.autostart = &autostart;
    platform.clock = &clock;
    platform.dialogs = &dialogs;
    platform.eventLog = &eventLog;
    platform.processes = &processes;
    platform.network = &network;
    platform.consoles = &consoles;
    platform.memory = &memory;
}

LauncherFixture::~LauncherFixture() {
    Destroy();
}

void LauncherFixture::WriteFile(const std::string& relative, const std::string& content, bool executable) {
    const fs::path path = base::PathOf(InRoot(relative));
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    if (executable) {
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                        fs::perm_options::replace);
    }
}

void LauncherFixture::RemoveFile(const std::string& relative) {
    std::error_code ignored;
    fs::remove(base::PathOf(InRoot(relative)), ignored);
}

std::string LauncherFixture::ReadFile(const std::string& relative) const {
    std::ifstream in(base::PathOf(InRoot(relative)), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string LauncherFixture::InstallationKey() const {
    return std::string(kServersKey) + SettingsStore::DeriveSettingsKey(ServerRoot());
}

void LauncherFixture::SetSetting(const std::string& name, const std::string& value) {
    registry.Set(InstallationKey(), name, value);
}

std::optional<std::string> LauncherFixture::Setting(const std::string& name) const {
    return registry.Get(InstallationKey(), name);
}

Principal& LauncherFixture::Make() {
    if (!principal_) {
        principal_ = std::make_unique<Principal>(platform, *scheduler_, root_);
        principal_->Version = version;
        principal_->log()
            .EntryAdded.Connect([this](int, const std::string& line) { logLines_.push_back(line); })
            .Release();
        RecordEntriesOf(principal_->log(), log_);
    }
    return *principal_;
}

Principal& LauncherFixture::Load() {
    Make().Load();
    return *principal_;
}

void LauncherFixture::Destroy() {
    if (!principal_) {
        return;
    }
    principal_.reset();
    const int64_t now = scheduler_->NowMs();
    scheduler_ = std::make_unique<controls::ManualScheduler>(now);
}

bool LauncherFixture::Logged(const std::string& text) const {
    return std::find(log_.Texts.begin(), log_.Texts.end(), text) != log_.Texts.end();
}

}  // namespace tamix::testing
