#include "core/settings_store.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/path_text.h"
#include "base/product.h"
#include "controls/check_box.h"
#include "controls/form.h"
#include "controls/label.h"
#include "controls/list_controls.h"
#include "controls/scheduler.h"
#include "controls/tab_strip.h"
#include "controls/text_box.h"
#include "controls/timer.h"
#include "controls/window.h"
#include "core/cls_md5.h"
#include "core/launcher_state.h"
#include "core/main_window_layout.h"
#include "core/number_text.h"
#include "core/server_descriptor.h"
#include "platform/autostart.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/registry.h"

namespace tamix {

int PreselectedIndex(const std::vector<std::string>& items, std::string_view saved) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == saved) {
            return static_cast<int>(i);
        }
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].find(saved) != std::string::npos) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int ListIndexOf(std::string_view text, int count, int def, bool leadingNumber) {
    int64_t value = def;
    if (leadingNumber) {
        value = RoundHalfEven(LeadingNumber(text));
    } else if (auto whole = WholeTextToInt32(text)) {
        value = *whole;
    }
    return value >= 0 && value < count ? static_cast<int>(value) : def;
}

SettingsStore::SettingsStore(LauncherState& state) : state_(state) {
    check2_ = &state_.Form().Get<controls::CheckBox>("Check2");
    serverName_ = &state_.Form().Get<controls::Label>("SName");
    check2Click_ = check2_->Click.Connect([this] { Check2Click(); });
    // A damaged settings file set aside is the operator's to know of.
    state_.Services().registry.OnWarning(
        [this](const std::string& text) { state_.AddLogEntry(text, Warning); });
    state_.Services().registry.OnError([this](const std::string& text) { NotStored(text); });
}

void SettingsStore::NotStored(const std::string& text) {
    // Every write of a save fails alike: one line for each new reason.
    if (!lost_ || text != lastLoss_) {
        state_.AddLogEntry(text, Error);
    }
    lost_ = true;
    lastLoss_ = text;
}

void SettingsStore::TellOperator(const std::string& text) {
    state_.Services().dialogs.MsgBox(text, platform::MsgIcon::Exclamation, platform::MsgButtons::Ok, 0,
                                     base::kProductName);
}

SettingsStore::~SettingsStore() {
    state_.Services().registry.OnWarning(nullptr);
    state_.Services().registry.OnError(nullptr);
}

void SettingsStore::AddRows(std::vector<SettingRow> rows) {
    for (SettingRow& row : rows) {
        rows_.push_back(std::move(row));
    }
}

std::vector<SettingRow> SettingsStore::SettingRows() {
    // "Start Minimized" is loaded last, on its own (LoadStartMinimized), but saved here.
    std::vector<SettingRow> rows;
    auto& minimized = state_.Form().Get<controls::CheckBox>("SMinimized");
    rows.push_back({"StartMinimized", "0", minimized.FullName(), nullptr,
                    [&minimized] { return std::string(CheckText(minimized)); }});
    controls::CheckBox& check2 = *check2_;
    rows.push_back({"RunAtStartup", "0", check2.FullName(),
                    [&check2](const std::string& value) { check2.Value(CheckValueOf(value)); },
                    [&check2] { return std::string(CheckText(check2)); }});
    return rows;
}

std::string SettingsStore::ReadRegValue(RegRoot, std::string_view subkey, std::string_view name,
                                        std::string_view def) {
    std::optional<std::string> value = state_.Services().registry.ReadString(subkey, name);
    if (!value) {
        return std::string(def);
    }
    // A registry string ends at its first NUL.
    return value->substr(0, value->find('\0'));
}

bool SettingsStore::WriteRegValue(RegRoot, std::string_view subkey, std::string_view name,
                                  std::string_view data) {
    return state_.Services().registry.WriteString(subkey, name, data);
}

void SettingsStore::DeleteRegValue(RegRoot, std::string_view subkey, std::string_view name) {
    state_.Services().registry.DeleteValue(subkey, name);
}

std::string SettingsStore::ReadSetting(std::string_view name, std::string_view def) {
    return ReadRegValue(RegRoot::HKEY_LOCAL_MACHINE, InstallationKey(), name, def);
}

bool SettingsStore::WriteSetting(std::string_view name, std::string_view data) {
    return WriteRegValue(RegRoot::HKEY_LOCAL_MACHINE, InstallationKey(), name, data);
}

void SettingsStore::DeleteSetting(std::string_view name) {
    DeleteRegValue(RegRoot::HKEY_LOCAL_MACHINE, InstallationKey(), name);
}

std::string SettingsStore::InstallationKey() const {
    return std::string(kServersKey) + state_.SettingsKey;
}

std::string SettingsStore::DeriveSettingsKey(std::string_view serverRoot) {
    std::string text(serverRoot);
    std::replace(text.begin(), text.end(), ':', '_');
    std::replace(text.begin(), text.end(), '\\', '_');
    std::replace(text.begin(), text.end(), '/', '_');
    clsMD5 md5;
    return md5.DigestStrToHexStr(text);
}

void SettingsStore::LoadExecutableNames() {
    controls::Form& form = state_.Form();
    for (int i = 0; i < kComponentCount; ++i) {
        std::string& saved = savedExe_[i];
        saved = ReadSetting(std::string(kServers[i].prefix) + "Exe", kServers[i].defaultExe);
        if (saved.empty()) {
            // Stored by a launcher that saved an empty list: every name contains "", so it would pick
            // the root's first executable for this server.
            saved = kServers[i].defaultExe;
        }
        auto& exes = form.Get<controls::ComboBox>("Exes", i);
        if (const int item = PreselectedIndex(exes.Items(), saved); item >= 0) {
            exes.ListIndex(item);
        }
    }
}

void SettingsStore::LoadSettings() {
    for (const SettingRow& row : rows_) {
        if (!row.load) {
            continue;
        }
        row.load(row.name.empty() ? std::string() : ReadSetting(row.name, row.defaultValue));
    }
}

void SettingsStore::LoadStartMinimized() {
    controls::Form& form = state_.Form();
    auto& minimized = form.Get<controls::CheckBox>("SMinimized");
    minimized.Value(CheckValueOf(ReadSetting("StartMinimized", "0")));
    if (minimized.Value() == 1) {
        if (auto* window = dynamic_cast<controls::Window*>(form.Find("Principal"))) {
            window->WindowState(controls::WinState::Minimized);
        }
    }
}

void SettingsStore::SaveSettings() {
    // Stored at once at the end, in one replacement of the hive.
    const bool lostBefore = lost_;
    lost_ = false;
    {
        platform::RegistryBatch batch(&state_.Services().registry);
        for (const SettingRow& row : rows_) {
            if (row.save) {
                WriteSetting(row.name, row.save());
            }
        }
    }
    // The operator's changes would be gone without a word at the next start.
    if (lost_) {
        TellOperator(lastLoss_);
    }
    lost_ = lost_ || lostBefore;
}

std::string SettingsStore::RunEntryCommand() const {
    const std::string inRoot = platform::JoinPath(state_.AppFolder(), LauncherExe());
    // An installed launcher watching a root it does not live in (--root) starts itself with the root.
    const std::string own = state_.Services().processes.OwnExecutable();
    std::error_code error;
    if (own.empty() || own == inRoot ||
        std::filesystem::equivalent(base::PathOf(own), base::PathOf(inRoot), error)) {
        return "\"" + inRoot + "\"";
    }
    return "\"" + own + "\" --root \"" + state_.AppFolder() + "\"";
}

void SettingsStore::Check2Click() {
    const bool on = check2_->Value() == 1;
    // Stored with the entry, so a killed launcher never leaves the two disagreeing.
    if (ReadSetting("RunAtStartup", "0") != (on ? "1" : "0")) {
        WriteSetting("RunAtStartup", on ? "1" : "0");
    }
    // The Run key's entries are XDG autostart entries here, one per installation.
    platform::Autostart& autostart = state_.Services().autostart;
    const std::string serverName = serverName_->Caption();
    if (on) {
        const bool written = autostart.Write(state_.SettingsKey, serverName, RunEntryCommand());
        if (!written && !autostart.LastError().empty()) {
            const std::string text = "The autostart entry could not be written: " + autostart.LastError();
            NotStored(text);
            TellOperator(text);
        }
    } else {
        autostart.Delete(state_.SettingsKey, serverName, RunEntryCommand());
    }
}

}  // namespace tamix
