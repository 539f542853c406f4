#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "controls/event.h"
#include "core/component.h"
#include "core/subsystem_links.h"
#include "platform/system_names.h"

namespace controls {
class CheckBox;
class Label;
}  // namespace controls

namespace tamix {

class LauncherState;

// The predefined root key the launcher uses; the only one there is here.
enum class RegRoot { HKEY_LOCAL_MACHINE };

// Common key of all installations (holds Winsock) and the logon Run key.
inline constexpr std::string_view kServersKey = "Software\\Tamix\\Servers\\";
inline constexpr std::string_view kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The launcher's executable without the system's suffix; LauncherExe() is its file's name.
inline constexpr std::string_view kLauncherExe = "tamix-launcher";
inline std::string LauncherExe() {
    return std::string(kLauncherExe) + std::string(platform::kProgramSuffix);
}

// The operator's settings in the registry, one key per installation, and the Run entry. The values
// are a table of rows: the launcher window's own, then those each subsystem registers.
class SettingsStore : public SettingsAccess {
  public:
    explicit SettingsStore(LauncherState& state);
    ~SettingsStore() override;
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Appends a subsystem's rows; load and save walk the table in the order of its rows.
    void AddRows(std::vector<SettingRow> rows);
    const std::vector<SettingRow>& Rows() const { return rows_; }

    // The value as text, or def when the key or value is missing or not a string. Creates nothing.
    std::string ReadRegValue(RegRoot root, std::string_view subkey, std::string_view name,
                             std::string_view def);
    // Creates missing keys; true when the value was stored.
    bool WriteRegValue(RegRoot root, std::string_view subkey, std::string_view name, std::string_view data);
    void DeleteRegValue(RegRoot root, std::string_view subkey, std::string_view name);

    // The same three on this installation's key.
    std::string ReadSetting(std::string_view name, std::string_view def) override;
    bool WriteSetting(std::string_view name, std::string_view data) override;
    void DeleteSetting(std::string_view name);

    // "Software\Tamix\Servers\" + SettingsKey.
    std::string InstallationKey() const;
    // The key name for a server root (with its trailing "/"): ":", "\" and "/" become "_", then the
    // MD5 digest in 32 uppercase hexadecimal digits.
    static std::string DeriveSettingsKey(std::string_view serverRoot);

    // Start-up: the saved executable names, then the preselection of Exes.
    void LoadExecutableNames();
    // LoginExe / CharExe / MapExe as loaded: the preselection, and what is saved while the list has
    // no selection.
    const std::string& SavedExe(int i) const { return savedExe_[i]; }
    // Start-up: every row that loads, in the table's order (the "Status" tab is selected between
    // WriteMode and RunAtStartup when a component starts automatically). A row without a name is a
    // step of the load, not a value: its load gets "".
    void LoadSettings();
    // Start-up's last step: "Start Minimized", minimizing the window when checked.
    void LoadStartMinimized();
    // Writes back every row that saves, in the table's order, in one replacement of the hive.
    void SaveSettings();

    // Keeps the Run entry in step with "Run at startup".
    void Check2Click();
    // The Run entry's command: the quoted path of the launcher executable.
    std::string RunEntryCommand() const;

    // Its own rows: StartMinimized (saved only) and RunAtStartup.
    std::vector<SettingRow> SettingRows();

    // A setting or the Run entry could not be stored during this run (each told as an Error line,
    // and at a save or an entry's write also in a message).
    bool SomethingNotStored() const { return lost_; }

  private:
    void NotStored(const std::string& text);
    void TellOperator(const std::string& text);

    LauncherState& state_;
    std::vector<SettingRow> rows_;
    controls::CheckBox* check2_ = nullptr;  // bound once
    controls::Label* serverName_ = nullptr;
    controls::Connection check2Click_;
    bool lost_ = false;
    std::string lastLoss_;
    std::array<std::string, kComponentCount> savedExe_;
};

// Check-box values: anything but exactly "0" checks.
inline int CheckValueOf(std::string_view text) {
    return text == "0" ? 0 : 1;
}
// A check box's value as it is stored.
inline const char* CheckText(int value) {
    return value == 1 ? "1" : "0";
}
template <class Box>
const char* CheckText(const Box& box) {
    return CheckText(box.Value());
}
// The executable list's item for a saved name: the one equal to it, else the first that contains it
// (case-sensitive), else -1. Equal first, so "login-server" never picks "login-server.sh" or a
// "login-server_sql" build listed beside it.
int PreselectedIndex(const std::vector<std::string>& items, std::string_view saved);
// The stored index when it is a whole number inside the list, else the default; leadingNumber reads
// the number a text starts with ("2abc" is 2), rounded half to even.
int ListIndexOf(std::string_view text, int count, int def, bool leadingNumber);

}  // namespace tamix
