#include "launcher/startup.h"

#include <cctype>

#include <sys/stat.h>
#include <filesystem>

#include "base/product.h"
#include "base/text.h"
#include "controls/button.h"
#include "controls/check_box.h"
#include "controls/form.h"
#include "controls/label.h"
#include "controls/list_controls.h"
#include "controls/scheduler.h"
#include "controls/tab_strip.h"
#include "controls/text_box.h"
#include "controls/timer.h"
#include "controls/window.h"
#include "core/conf_lines.h"
#include "core/main_window_layout.h"
#include "core/number_text.h"
#include "core/server_descriptor.h"
#include "launcher/principal.h"
#include "core/settings_store.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "randomizer/randomizer.h"
#include "shell/shell.h"
#include "supervision/supervision.h"
#include "upgrade/upgrade.h"

namespace tamix {

namespace {

constexpr const char* kNotInRoot =
    "Please, copy and start this application inside your eAthena / Freya Server Root!";

}  // namespace

Startup::Startup(Principal& principal) : principal_(principal) {
    controls::Form& form = principal_.Form();
    for (int i = 0; i < 4; ++i) {
        auto& box = form.Get<controls::CheckBox>("chkAK", i);
        autokill_[i] = &box;
        connections_.push_back(box.Click.Connect([this, i] { chkAK_Click(i); }));
    }
    for (int i = 0; i < kComponentCount; ++i) {
        auto& box = form.Get<controls::TextBox>("TTO", i);
        timeouts_[i] = &box;
        connections_.push_back(box.Change.Connect([this, i] { TTO_Change(i); }));
    }
}

void Startup::Fatal(const std::string& text) {
    principal_.Services().dialogs.MsgBox(text, platform::MsgIcon::Critical, platform::MsgButtons::Ok, 0, base::kProductName);
    // Ends without the window's close: nothing was loaded, so nothing may be saved.
    principal_.RequestExit(1);
}

void Startup::Load() {
    controls::Form& form = principal_.Form();
    auto& tabs = form.Get<controls::TabStrip>("SSTab1");
    tabs.Tab(kConfigurationTab);

    std::string winsockError;
    if (!principal_.supervision().StartWinsock(winsockError)) {
        Fatal(winsockError);
        return;
    }
    if (!CargaFilds()) {
        return;
    }

    const LauncherVersion& v = principal_.Version;
    principal_.AddLogEntry(std::string(base::kProductName) + " v." + std::to_string(v.Major) + "." +
                               std::to_string(v.Minor) + "." + std::to_string(v.Revision),
                           Info);
    for (int i = 0; i < kComponentCount; ++i) {
        const Component& c = principal_.Components[i];
        principal_.AddLogEntry(kServers[i].addressLine + c.Host + ":" + std::to_string(c.Port), Info);
    }
    for (const std::string& warning : confWarnings_) {
        principal_.AddLogEntry(warning, Warning);
    }
    for (int i = 0; i < kComponentCount; ++i) {
        const controls::Timer* probe = principal_.Scheduler().FindTimer(kServers[i].probeTimer);
        if (probe != nullptr && probe->Interval() != 10000) {
            principal_.AddLogEntry(kServers[i].intervalLine + NumberText(probe->Interval() / 1000.0) + " seconds.",
                                   Warning);
        }
    }
    principal_.AddLogEntry("Launcher Ready!", Info);

    const std::string serverName = form.Get<controls::Label>("SName").Caption();
    principal_.shell().SetupTray(serverName);
    form.Get<controls::Window>("Principal").Caption("[" + serverName + "] - " + base::kProductName);

    std::vector<std::string> exes;
    for (int i = 0; i < kComponentCount; ++i) {
        exes.push_back(form.Get<controls::ComboBox>("Exes", i).Text());
    }
    uint64_t found = 0;
    for (uint32_t pid : principal_.supervision().FindProcessIds(exes)) {  // one walk of the table
        found += pid;
    }
    if (found > 0) {
        principal_.AddLogEntry("Attention!, server components found in memory.", Warning);
        principal_.FoundAtStart = true;
    }

    bool all = true;
    for (int i = 0; i < kComponentCount; ++i) {
        all = all && form.Get<controls::CheckBox>("chkAutoStart", i).Value() == 1;
    }
    if (all) {
        form.Get<controls::Button>("bStart", 3).Click();
    } else {
        for (int i = 0; i < kComponentCount && !principal_.ExitRequested(); ++i) {
            if (form.Get<controls::CheckBox>("chkAutoStart", i).Value() == 1) {
                principal_.supervision().StartComponent(i);
            }
        }
    }
    if (principal_.ExitRequested()) {
        return;
    }

    principal_.randomizer().LoadRandomizerData();
    principal_.randomizer().SelectFirstCalendarItems();

    if (principal_.FoundAtStart) {
        tabs.Tab(kStatusTab);
    }
}

bool Startup::ReadConf(const std::string& file, std::string& text) {
    if (ReadTextFile(principal_.ServerRoot + "conf/" + file, text, &principal_.Services().eventLog)) {
        return true;
    }
    Fatal(principal_.ServerRoot + file + " file can't be loaded");
    return false;
}

bool Startup::CargaFilds() {
    principal_.ServerRoot = principal_.AppFolder() + "/";
    const std::string& root = principal_.ServerRoot;

    struct stat info {};
    const std::string marker = root + "conf/login_athena.conf";
    if (::stat(marker.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        Fatal(kNotInRoot);
        return false;
    }

    std::string charConf;
    if (!ReadConf("char_athena.conf", charConf)) {
        return false;
    }
    for (Component& c : principal_.Components) {
        c.Port = 0;
        c.Host = "127.0.0.1";
    }
    confWarnings_.clear();
    ParseCharConf(charConf);

    std::string mapConf;
    if (!ReadConf("map_athena.conf", mapConf)) {
        return false;
    }
    ParseMapConf(mapConf);

    controls::Form& form = principal_.Form();
    const std::vector<std::string> executables = ListExecutables(root);
    for (int i = 0; i < kComponentCount; ++i) {
        auto& exes = form.Get<controls::ComboBox>("Exes", i);
        for (const std::string& name : executables) {
            exes.AddItem(name);
        }
    }

    principal_.SettingsKey = SettingsStore::DeriveSettingsKey(root);
    SettingsStore& settings = principal_.settings();
    {
        // One reading of the hive for all the values.
        platform::RegistryBatch batch(&principal_.Services().registry);
        settings.LoadExecutableNames();
        for (Component& c : principal_.Components) {
            c.Status = ComponentStatus::Stopped;
        }
        settings.LoadSettings();
    }
    principal_.upgrade().RefreshUpgradeTab();
    for (int i = 0; i < kComponentCount; ++i) {
        chkAK_Click(i);
    }
    settings.LoadStartMinimized();
    return true;
}

bool Startup::ParsePort(const std::string& file, std::string_view value, int line, int32_t& port) {
    if (std::optional<int32_t> number = ParseInt32(value)) {
        port = *number;
        return true;
    }
    confWarnings_.push_back("conf/" + file + " line " + std::to_string(line) + ": port value '" +
                            std::string(value) + "' is not a number, keeping " + std::to_string(port));
    return false;
}

void Startup::ParseCharConf(const std::string& text) {
    auto& login = principal_.Components[kLogin];
    auto& chr = principal_.Components[kChar];
    std::string serverName;
    ScanConfLines(text,
                  {kServers[kLogin].portKey, kServers[kChar].portKey, kServers[kLogin].ipKey,
                   kServers[kChar].ipKey, "server_name:"},
                  [&](size_t key, std::string_view value, int line) {
                      switch (key) {
                          case 0:
                              ParsePort(kServers[kLogin].confFile, value, line, login.Port);
                              break;
                          case 1:
                              ParsePort(kServers[kChar].confFile, value, line, chr.Port);
                              break;
                          case 2:
                              login.Host = std::string(value);
                              break;
                          case 3:
                              chr.Host = std::string(value);
                              break;
                          case 4:
                              serverName = base::Trim(value, base::kBlanks);
                              break;
                      }
                  });
    principal_.Form().Get<controls::Label>("SName").Caption(serverName);
}

void Startup::ParseMapConf(const std::string& text) {
    auto& map = principal_.Components[kMap];
    ScanConfLines(text, {kServers[kMap].portKey, kServers[kMap].ipKey}, [&](size_t key, std::string_view value, int line) {
        if (key == 0) {
            ParsePort(kServers[kMap].confFile, value, line, map.Port);
        } else {
            map.Host = std::string(value);
        }
    });
}

std::vector<std::string> Startup::ListExecutables(const std::string& serverRoot) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(serverRoot, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code statError;
        if (!it->is_regular_file(statError)) {
            continue;
        }
        const std::string name = it->path().filename().string();
        using std::filesystem::perms;
        const perms mode = it->status(statError).permissions();
        const bool executable =
            (mode & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
        if (executable || name.ends_with(".exe")) {
            names.push_back(name);
        }
    }
    return names;
}

void Startup::chkAK_Click(int index) {
    if (index < 0 || index >= kComponentCount) {
        return;
    }
    const bool checked = autokill_[index]->Value() == 1;
    timeouts_[index]->Enabled(checked);
}

void Startup::TTO_Change(int index) {
    controls::TextBox& box = *timeouts_[index];
    const std::string& text = box.Text();
    if (text.find_first_not_of("0123456789") == std::string::npos) {
        return;
    }
    // Text without any number in front (a typo, "abc") would read as 0, be saved and then refuse
    // every start; the box keeps its last valid value instead.
    size_t at = text.find_first_not_of(' ');
    if (at != std::string::npos && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    const bool leadingNumber =
        at < text.size() &&
        (std::isdigit(static_cast<unsigned char>(text[at])) ||
         (text[at] == '.' && at + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 1]))));
    const std::string number = leadingNumber ? NumberText(LeadingNumber(text))
                                             : principal_.supervision().Watcher(index).TimeoutText();
    box.Text(number);
    box.SelStart(static_cast<int>(box.Text().size()));
}

}  // namespace tamix
