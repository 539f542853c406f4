#pragma once
#include <string>
#include <string_view>

namespace tamix {

class Principal;

// The predefined root key the launcher uses; the only one there is here.
enum class RegRoot { HKEY_LOCAL_MACHINE };

// Common key of all installations (holds Winsock) and the logon Run key.
inline constexpr std::string_view kServersKey = "Software\\Tamix\\Servers\\";
inline constexpr std::string_view kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The launcher's executable, as the Run entry names it.
inline constexpr std::string_view kLauncherExe = "tamix-launcher";

// The operator's settings in the registry, one key per installation, and the Run entry.
class SettingsStore {
  public:
    explicit SettingsStore(Principal& principal);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The value as text, or def when the key or value is missing or not a string. Creates nothing.
    std::string ReadRegValue(RegRoot root, std::string_view subkey, std::string_view name,
                             std::string_view def);
    // Creates missing keys; true when the value was stored.
    bool WriteRegValue(RegRoot root, std::string_view subkey, std::string_view name, std::string_view data);
    void DeleteRegValue(RegRoot root, std::string_view subkey, std::string_view name);

    // The same three on this installation's key.
    std::string ReadSetting(std::string_view name, std::string_view def);
    bool WriteSetting(std::string_view name, std::string_view data);
    void DeleteSetting(std::string_view name);

    // "Software\Tamix\Servers\" + SettingsKey.
    std::string InstallationKey() const;
    // The key name for a server root (with its trailing "/"): ":", "\" and "/" become "_", then the
    // MD5 digest in 32 uppercase hexadecimal digits.
    static std::string DeriveSettingsKey(std::string_view serverRoot);

    // Start-up: the saved executable names into the components, then the preselection of Exes.
    void LoadExecutableNames();
    // Start-up: the values after the executable names, in the table's order (the "Status" tab is
    // selected between WriteMode and RunAtStartup when a component starts automatically).
    void LoadSettings();
    // Start-up's last step: "Start Minimized", minimizing the window when checked.
    void LoadStartMinimized();
    // Writes back every value the operator can change, in the table's order.
    void SaveSettings();

    // Keeps the Run entry in step with "Run at startup".
    void Check2Click();
    // The Run entry's command: the quoted path of the launcher executable.
    std::string RunEntryCommand() const;

  private:
    Principal& principal_;
};

// Check-box values: anything but exactly "0" checks.
inline int CheckValueOf(std::string_view text) {
    return text == "0" ? 0 : 1;
}

}  // namespace tamix
