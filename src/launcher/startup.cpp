#include "launcher/startup.h"

#include <cctype>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "base/files.h"
#include "base/path_text.h"
#include "base/product.h"
#include "base/system_files.h"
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
#include "core/conf_values.h"
#include "core/main_window_layout.h"
#include "core/number_text.h"
#include "core/server_descriptor.h"
#include "core/settings_store.h"
#include "launcher/principal.h"
#include "platform/dialogs.h"
#include "platform/instance_lock.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/system_names.h"
#include "randomizer/randomizer.h"
#include "shell/shell.h"
#include "supervision/probe_guard.h"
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
        // A typed letter would cut the number at the caret (the change handler keeps the leading
        // number): it is refused instead and leaves the box as it was.
        connections_.push_back(box.KeyPress.Connect([](int& key) { controls::DigitsOnly(key); }));
    }
}

bool Startup::LockInstallation() {
    platform::InstanceLock& instanceLock = principal_.Services().instanceLock;
    const platform::InstanceLockResult lock =
        instanceLock.Acquire(principal_.SettingsKey, principal_.ServerRoot);
    if (lock.Held) {
        if (!lock.Notice.empty()) {
            confWarnings_.push_back(
                "The lock that keeps a second launcher out of this installation is weaker than it should "
                "be: " +
                lock.Notice);
        }
        return true;
    }
    if (!lock.Error.empty()) {
        // Nothing to keep a second launcher out with; this one still does its work.
        confWarnings_.push_back(
            "The lock that keeps a second launcher out of this installation could not be had (" + lock.Error +
            ")");
        return true;
    }
    std::string holder;
    if (lock.HolderPid != 0) {
        holder = " (pid " + std::to_string(lock.HolderPid) +
                 (lock.HolderUser.empty() ? "" : " of the user " + lock.HolderUser) + ")";
    }
    const std::string text =
        "A launcher" + holder + " already watches this installation: " + principal_.AppFolder();
    platform::Dialogs& dialogs = principal_.Services().dialogs;
    if (!dialogs.WritesToStderr()) {
        std::fprintf(stderr, "%s: %s\n", base::kProductName, text.c_str());
    }
    Fatal(text);
    return false;
}

// Temporaries of writes killed midway (a rewrite of a battle file, the rules, an upgrade's copy),
// once this launcher holds the root: no other launcher's write can be under way, and a write still
// holding its temporary keeps it. Where the launcher writes: the root, its backups, conf/ below.
void Startup::RemoveLeftTemporaries(const std::string& root) {
    leftTemporaries_.clear();
    auto clean = [this, &root](const std::filesystem::path& folder) {
        for (const std::string& name : base::RemoveStaleTemporaries(base::TextOf(folder))) {
            leftTemporaries_.push_back(platform::SystemSeparators(
                base::TextOf(std::filesystem::relative(folder / base::PathOf(name), base::PathOf(root)))));
        }
    };
    clean(base::PathOf(root));
    clean(base::PathOf(root) / "LBackup");
    std::error_code error;
    const std::filesystem::path conf = base::PathOf(root) / "conf";
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(conf, error))) {
        return;
    }
    clean(conf);
    // Its folders only, not where a link leads.
    std::filesystem::recursive_directory_iterator it(conf, std::filesystem::directory_options::none, error),
        end;
    for (; !error && it != end; it.increment(error)) {
        if (it.depth() < 3 && it->is_directory(error) && !it->is_symlink(error)) {
            clean(it->path());
        }
    }
}

void Startup::Fatal(const std::string& text) {
    principal_.Services().dialogs.MsgBox(text, platform::MsgIcon::Critical, platform::MsgButtons::Ok, 0,
                                         base::kProductName);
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
        const Component& c = principal_.supervision().Record(i);
        principal_.AddLogEntry(kServers[i].addressLine + addressTexts_[i] + ":" + std::to_string(c.Port),
                               Info);
    }
    for (const std::string& warning : confWarnings_) {
        principal_.AddLogEntry(warning, Warning);
    }
    if (!leftTemporaries_.empty()) {
        std::string names;
        for (const std::string& name : leftTemporaries_) {
            names += (names.empty() ? "" : ", ") + name;
        }
        principal_.AddLogEntry("Removed " + std::to_string(leftTemporaries_.size()) +
                                   " temporary file(s) that an interrupted write left: " + names,
                               Info);
    }
    loaded_ = true;
    for (int i = 0; i < kComponentCount; ++i) {
        WarnProbingOff(i);
    }
    for (int i = 0; i < kComponentCount; ++i) {
        const controls::Timer* probe = principal_.Scheduler().FindTimer(kServers[i].probeTimer);
        if (probe != nullptr && probe->Interval() != 10000) {
            principal_.AddLogEntry(
                kServers[i].intervalLine + NumberText(probe->Interval() / 1000.0) + " seconds.", Warning);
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

bool Startup::ReadConf(const std::string& file, ConfChain& chain) {
    const std::string& root = principal_.ServerRoot;
    chain = ReadConfChain(root, "conf/" + file);
    std::string why;
    if (!chain.FirstRead()) {
        why = chain.skipped.front().detail;
    } else if (chain.files.front().bytes.empty()) {
        why = "the file is empty";
    } else {
        for (const SkippedConfFile& skipped : chain.skipped) {
            // The servers pass over a missing import too; one read twice is a cycle they cut.
            if (skipped.reason != "missing" && skipped.reason != "already read") {
                confWarnings_.push_back(skipped.path + " is not read: " + skipped.detail);
            }
        }
        return true;
    }
    // The box keeps its text; the real path and the reason go where an operator can look them up.
    const std::string path = platform::JoinPath(root, "conf/" + file);
    principal_.Services().eventLog.Write("Error: " + path + ": " + why);
    std::fprintf(stderr, "tamix-launcher: %s: %s\n", path.c_str(), why.c_str());
    Fatal(root + file + " file can't be loaded");
    return false;
}

bool Startup::CargaFilds() {
    principal_.ServerRoot = principal_.AppFolder() + platform::kPathSeparator;
    const std::string& root = principal_.ServerRoot;

    base::FileInfo info;
    const std::string marker = platform::JoinPath(root, "conf/login_athena.conf");
    if (base::PathInfo(marker, base::Links::Follow, info) != 0 || info.Type == base::FileType::Folder) {
        // The message names no folder; whoever started it from a terminal or a service learns which.
        std::fprintf(
            stderr,
            "tamix-launcher: no conf/login_athena.conf in %s (give the server root with --root DIR)\n",
            root.c_str());
        std::fflush(stderr);
        Fatal(kNotInRoot);
        return false;
    }

    confWarnings_.clear();
    ConfChain charConf;
    if (!ReadConf(kServers[kChar].confFile, charConf)) {
        return false;
    }
    for (int i = 0; i < kComponentCount; ++i) {
        principal_.supervision().Watcher(i).SetAddress("127.0.0.1", 0);
    }
    addressTexts_.fill("127.0.0.1");
    ReadCharConf(charConf);

    ConfChain mapConf;
    if (!ReadConf(kServers[kMap].confFile, mapConf)) {
        return false;
    }
    ReadMapConf(mapConf);

    controls::Form& form = principal_.Form();
    // Chosen as a server, the launcher or its window module would be started over and over.
    std::vector<std::string> ownNames{LauncherExe()};
    if (!principal_.Services().windowModule.empty()) {
        ownNames.push_back(principal_.Services().windowModule);
    }
    const std::vector<std::string> executables =
        ListExecutables(root, ownNames, principal_.Services().processes.OwnExecutable());
    for (int i = 0; i < kComponentCount; ++i) {
        auto& exes = form.Get<controls::ComboBox>("Exes", i);
        for (const std::string& name : executables) {
            exes.AddItem(name);
        }
    }

    principal_.SettingsKey = SettingsStore::DeriveSettingsKey(root);
    // Before any setting is read: a second launcher must leave settings and servers untouched.
    if (!LockInstallation()) {
        return false;
    }
    RemoveLeftTemporaries(root);
    SettingsStore& settings = principal_.settings();
    {
        // One reading of the hive for all the values.
        platform::RegistryBatch batch(&principal_.Services().registry);
        settings.LoadExecutableNames();
        WarnNotExecutable(root);
        settings.LoadSettings();
    }
    principal_.upgrade().RefreshUpgradeTab();
    for (int i = 0; i < kComponentCount; ++i) {
        chkAK_Click(i);
    }
    settings.LoadStartMinimized();
    return true;
}

namespace {

// "login_port:" -> "login_port"
std::string KeyName(const char* key) {
    std::string name(key);
    // Calling back() on an empty string is undefined, hence the first test. A key without a colon
    // comes back unchanged.
    if (!name.empty() && name.back() == ':') {
        name.pop_back();
    }
    return name;
}

}  // namespace

Startup::ConfAddress Startup::AddressOf(int i, const ConfChain& chain,
                                        const std::optional<std::string>& bindIp,
                                        std::vector<std::string>& warnings) {
    const ServerDescriptor& server = kServers[i];
    const std::string portKey = KeyName(server.portKey);
    const ConfLine* portLine = chain.Find(portKey);
    std::optional<std::string> portValue;
    if (portLine != nullptr) {
        portValue = std::string(chain.ValueOf(*portLine));
    }
    const ConfPort port = ReadConfPort(portValue);
    switch (port.reading) {
        case PortReading::Read:
            break;
        case PortReading::Missing:
            warnings.push_back(chain.files.front().path + ": " + portKey + " is missing");
            break;
        case PortReading::NotANumber:
        case PortReading::OutOfRange:
            warnings.push_back(chain.PathOf(*portLine) + ": " + portKey + " '" +
                               std::string(base::Trim(*portValue, base::kBlanks)) +
                               "' is not a port (1 to 65535)");
            break;
    }
    const std::optional<std::string> announced = chain.Lookup(KeyName(server.ipKey));
    // The host is shown as written, a blank after the colon included; a stray CR (lines ending in
    // CR CR LF) is no part of it.
    std::string shown = announced.value_or("127.0.0.1");
    shown.erase(std::min(shown.find_first_of("\r\n"), shown.size()));
    return {ProbeAddress(bindIp, announced), port.port, shown};
}

void Startup::ReadAddress(int i, const ConfChain& chain, const std::optional<std::string>& bindIp) {
    const ConfAddress address = AddressOf(i, chain, bindIp, confWarnings_);
    addressTexts_[i] = address.shown;
    principal_.supervision().Watcher(i).SetAddress(address.host, address.port);
}

void Startup::RereadAddress(int i) {
    // The file may have changed since the start-up: a server started now listens where it says now,
    // and a probe of the old port would take it for frozen.
    const std::string file = kServers[i].confFile;
    const ConfChain chain = ReadConfChain(principal_.ServerRoot, "conf/" + file);
    if (!chain.FirstRead() || chain.files.front().bytes.empty()) {
        principal_.AddLogEntry(
            platform::JoinPath(principal_.ServerRoot, "conf/" + file) + " is not read again: " +
                (chain.FirstRead() ? std::string("the file is empty") : chain.skipped.front().detail) + "; " +
                kServers[i].serverName + " is probed where it was",
            Warning);
        return;
    }
    std::vector<std::string> warnings;
    const ConfAddress address =
        AddressOf(i, chain, i == kLogin ? std::nullopt : chain.Lookup("bind_ip"), warnings);
    ServerWatcher& watcher = principal_.supervision().Watcher(i);
    const Component& c = watcher.Record();
    if (address.host == c.Host && address.port == c.Port && address.shown == addressTexts_[i]) {
        return;
    }
    addressTexts_[i] = address.shown;
    watcher.SetAddress(address.host, address.port);
    principal_.AddLogEntry(kServers[i].addressLine + addressTexts_[i] + ":" + std::to_string(address.port),
                           Info);
    for (const std::string& warning : warnings) {
        principal_.AddLogEntry(warning, Warning);
    }
}

void Startup::ReadCharConf(const ConfChain& chain) {
    // The char server's bind_ip is its own; the login server's is in a file not read here.
    ReadAddress(kLogin, chain, std::nullopt);
    ReadAddress(kChar, chain, chain.Lookup("bind_ip"));
    const std::optional<std::string> name = chain.Lookup("server_name");
    principal_.Form().Get<controls::Label>("SName").Caption(name ? ConfText(*name) : std::string());
}

void Startup::ReadMapConf(const ConfChain& chain) {
    ReadAddress(kMap, chain, chain.Lookup("bind_ip"));
}

void Startup::WarnProbingOff(int index) {
    if (!loaded_ || autokill_[index]->Value() != 1 ||
        FreezeProbingPossible(principal_.supervision().Record(index))) {
        return;
    }
    principal_.AddLogEntry(
        std::string(kServers[index].serverName) + ": no port to probe, Freeze Autokill is off", Warning);
}

namespace {

bool HasExecuteBit(std::filesystem::perms mode) {
    using std::filesystem::perms;
    return (mode & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
}

}  // namespace

// A server copied without its mode bits is in no list, and starting would only say "select the right
// servers"; the log names the file and what to do. A name that only contains it ("map-server.sh")
// is not picked in its place: a start would run that file instead of the server.
void Startup::WarnNotExecutable(const std::string& serverRoot) {
    if (!platform::kModeBitsMarkPrograms) {
        return;  // only the name makes a program there: nothing an operator could have lost by copying
    }
    controls::Form& form = principal_.Form();
    for (int i = 0; i < kComponentCount; ++i) {
        const std::string& saved = principal_.settings().SavedExe(i);
        auto& exes = form.Get<controls::ComboBox>("Exes", i);
        if (saved.empty() || exes.Text() == saved) {
            continue;
        }
        std::error_code error;
        const std::filesystem::file_status status =
            std::filesystem::status(base::PathOf(serverRoot + saved), error);
        if (!error && std::filesystem::is_regular_file(status) &&
            !platform::ListedAsProgram(saved, HasExecuteBit(status.permissions()))) {
            exes.ListIndex(-1);
            confWarnings_.push_back(serverRoot + saved + " is not executable, so it is not in the " +
                                    kServers[i].serverName +
                                    "'s list: make it executable (chmod +x) and start the launcher again");
        }
    }
}

std::vector<std::string> Startup::ListExecutables(const std::string& serverRoot,
                                                  const std::vector<std::string>& ownNames,
                                                  const std::string& ownExecutable) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(base::PathOf(serverRoot), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code statError;
        if (!it->is_regular_file(statError)) {
            continue;
        }
        const std::string name = base::TextOf(it->path().filename());
        std::error_code sameError;
        const bool own = std::any_of(ownNames.begin(), ownNames.end(), [&name](const std::string& ownName) {
            return platform::SameFileName(ownName, name);
        });
        if (own || (!ownExecutable.empty() &&
                    std::filesystem::equivalent(it->path(), base::PathOf(ownExecutable), sameError))) {
            continue;
        }
        if (platform::ListedAsProgram(name, HasExecuteBit(it->status(statError).permissions()))) {
            names.push_back(name);
        }
    }
    // By name, as the Windows listing returns them (letter case aside); never in directory order,
    // which would let a stray file come first in the preselection.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = base::LowerCase(a), lb = base::LowerCase(b);
        return la != lb ? la < lb : a < b;
    });
    return names;
}

void Startup::chkAK_Click(int index) {
    if (index < 0 || index >= kComponentCount) {
        return;
    }
    const bool checked = autokill_[index]->Value() == 1;
    timeouts_[index]->Enabled(checked);
    WarnProbingOff(index);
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
    const std::string number =
        leadingNumber ? NumberText(LeadingNumber(text)) : principal_.supervision().TimeoutText(index);
    box.Text(number);
    box.SelStart(static_cast<int>(box.Text().size()));
}

}  // namespace tamix
