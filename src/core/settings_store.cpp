#include "core/settings_store.h"

#include <algorithm>

#include "controls/check_box.h"
#include "controls/form.h"
#include "controls/label.h"
#include "controls/list_controls.h"
#include "controls/option_button.h"
#include "controls/scheduler.h"
#include "controls/tab_strip.h"
#include "controls/text_box.h"
#include "controls/timer.h"
#include "controls/window.h"
#include "core/cls_md5.h"
#include "core/main_window_layout.h"
#include "core/number_text.h"
#include "core/principal.h"
#include "platform/autostart.h"
#include "platform/platform.h"
#include "platform/registry.h"

namespace tamix {

namespace {

constexpr const char* kPrefix[3] = {"Login", "Char", "Map"};
constexpr const char* kDefaultExe[3] = {"login-server", "char-server", "map-server"};
constexpr const char* kProbeTimer[3] = {"TTL", "TTC", "TTM"};
constexpr const char* kDefaultTimeout[3] = {"20", "300", "60"};
constexpr int kDefaultPriority[3] = {1, 2, 3};

std::string Name(int i, const char* suffix) {
    return std::string(kPrefix[i]) + suffix;
}

// The stored index when it is a whole number inside the list, else the default.
int ListIndexOf(std::string_view text, int count, int def, bool leadingNumber) {
    int64_t value = def;
    if (leadingNumber) {
        value = RoundHalfEven(LeadingNumber(text));
    } else if (auto whole = WholeTextToInt32(text)) {
        value = *whole;
    }
    return value >= 0 && value < count ? static_cast<int>(value) : def;
}

}  // namespace

SettingsStore::SettingsStore(Principal& principal) : principal_(principal) {
    // A damaged settings file set aside is the operator's to know of.
    if (platform::Registry* registry = principal_.Platform().registry) {
        registry->OnWarning([this](const std::string& text) { principal_.AddLogEntry(text, Warning); });
    }
    if (auto* check2 = dynamic_cast<controls::CheckBox*>(principal_.Form().Find("Check2"))) {
        check2->Click.Connect([this] { Check2Click(); });
    }
}

SettingsStore::~SettingsStore() {
    if (platform::Registry* registry = principal_.Platform().registry) {
        registry->OnWarning(nullptr);
    }
}

std::string SettingsStore::ReadRegValue(RegRoot, std::string_view subkey, std::string_view name,
                                        std::string_view def) {
    platform::Registry* registry = principal_.Platform().registry;
    if (registry == nullptr) {
        return std::string(def);
    }
    std::optional<std::string> value = registry->ReadString(subkey, name);
    if (!value) {
        return std::string(def);
    }
    // A registry string ends at its first NUL.
    return value->substr(0, value->find('\0'));
}

bool SettingsStore::WriteRegValue(RegRoot, std::string_view subkey, std::string_view name,
                                  std::string_view data) {
    platform::Registry* registry = principal_.Platform().registry;
    return registry != nullptr && registry->WriteString(subkey, name, data);
}

void SettingsStore::DeleteRegValue(RegRoot, std::string_view subkey, std::string_view name) {
    if (platform::Registry* registry = principal_.Platform().registry) {
        registry->DeleteValue(subkey, name);
    }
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
    return std::string(kServersKey) + principal_.SettingsKey;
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
    controls::Form& form = principal_.Form();
    for (int i = 0; i < kComponentCount; ++i) {
        Component& component = principal_.Components[i];
        component.SavedExe = ReadSetting(Name(i, "Exe"), kDefaultExe[i]);
        auto& exes = form.Get<controls::ComboBox>("Exes", i);
        for (int item = 0; item < exes.ListCount(); ++item) {
            if (exes.List(item).find(component.SavedExe) != std::string::npos) {
                exes.ListIndex(item);
                break;
            }
        }
    }
}

void SettingsStore::LoadSettings() {
    controls::Form& form = principal_.Form();
    controls::Scheduler& scheduler = principal_.Scheduler();

    for (int i = 0; i < kComponentCount; ++i) {
        const double leading = LeadingNumber(ReadSetting(Name(i, "ChkInterval"), "10000"));
        const int64_t interval = std::clamp<int64_t>(RoundHalfEven(leading), 1000, 60000);
        if (controls::Timer* probe = scheduler.FindTimer(kProbeTimer[i])) {
            probe->Interval(static_cast<int>(interval));
        }
    }
    for (int i = 0; i < kComponentCount; ++i) {
        form.Get<controls::TextBox>("TTO", i).Text(ReadSetting(Name(i, "Timeout"), kDefaultTimeout[i]));
    }
    for (int i = 0; i < kComponentCount; ++i) {
        auto& prior = form.Get<controls::ComboBox>("Prior", i);
        const std::string stored = ReadSetting(Name(i, "Pri"), std::to_string(kDefaultPriority[i]));
        prior.ListIndex(ListIndexOf(stored, prior.ListCount(), kDefaultPriority[i], false));
    }
    bool anyAutoStart = false;
    for (int i = 0; i < kComponentCount; ++i) {
        auto& autoStart = form.Get<controls::CheckBox>("chkAutoStart", i);
        autoStart.Value(CheckValueOf(ReadSetting(Name(i, "AutoStart"), "0")));
        anyAutoStart = anyAutoStart || autoStart.Value() == 1;
    }
    form.Get<controls::CheckBox>("WLog").Value(CheckValueOf(ReadSetting("WriteLog", "0")));
    auto& level = form.Get<controls::ComboBox>("LogH");
    level.ListIndex(ListIndexOf(ReadSetting("WriteMode", "0"), level.ListCount(), 0, true));

    if (anyAutoStart) {
        form.Get<controls::TabStrip>("SSTab1").Tab(kStatusTab);
    }

    form.Get<controls::CheckBox>("Check2").Value(CheckValueOf(ReadSetting("RunAtStartup", "0")));
    for (int i = 0; i < kComponentCount; ++i) {
        form.Get<controls::CheckBox>("chkAK", i)
            .Value(CheckValueOf(ReadSetting(Name(i, "AutoKillEnabled"), "0")));
    }
    form.Get<controls::CheckBox>("chkAK", 3).Value(CheckValueOf(ReadSetting("MapFullAutokill", "0")));

    // The randomizer's controls come with the randomizer; until they exist their values stay stored.
    // Read three times as the mode always was: Manual first, then Map Start or Program replace it.
    auto* rnd0 = dynamic_cast<controls::OptionButton*>(form.Find("opt_Rnd", 0));
    auto* rnd1 = dynamic_cast<controls::OptionButton*>(form.Find("opt_Rnd", 1));
    auto* rnd2 = dynamic_cast<controls::OptionButton*>(form.Find("opt_Rnd", 2));
    if (rnd0 && rnd1 && rnd2) {
        if (ReadSetting("AutoRandomize", "1") == "1") {
            rnd1->Value(true);
        }
        if (ReadSetting("AutoRandomize", "0") == "0") {
            rnd0->Value(true);
        }
        if (ReadSetting("AutoRandomize", "0") == "2") {
            rnd2->Value(true);
        }
    }
    // Crossed over against the boxes' labels on purpose; saving uses the same crossing.
    if (auto* box = dynamic_cast<controls::TextBox*>(form.Find("txtMxD", 0))) {
        box->Text(NumberText(LeadingNumber(ReadSetting("MaxRndDay", "1"))));
    }
    if (auto* box = dynamic_cast<controls::TextBox*>(form.Find("txtMxD", 1))) {
        box->Text(NumberText(LeadingNumber(ReadSetting("MaxRndHour", "1"))));
    }
    // LastRandomize, DayRndCnt and HourRndCnt are the randomizer's counters; it reads them itself.
}

void SettingsStore::LoadStartMinimized() {
    controls::Form& form = principal_.Form();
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
    platform::RegistryBatch batch(principal_.Platform().registry);
    controls::Form& form = principal_.Form();
    auto check = [&](std::string_view name, int index = -1) {
        return form.Get<controls::CheckBox>(name, index).Value() == 1 ? "1" : "0";
    };
    for (int i = 0; i < kComponentCount; ++i) {
        WriteSetting(Name(i, "Exe"), form.Get<controls::ComboBox>("Exes", i).Text());
    }
    for (int i = 0; i < kComponentCount; ++i) {
        WriteSetting(Name(i, "Timeout"), form.Get<controls::TextBox>("TTO", i).Text());
    }
    for (int i = 0; i < kComponentCount; ++i) {
        WriteSetting(Name(i, "Pri"), std::to_string(form.Get<controls::ComboBox>("Prior", i).ListIndex()));
    }
    for (int i = 0; i < kComponentCount; ++i) {
        WriteSetting(Name(i, "AutoStart"), check("chkAutoStart", i));
    }
    WriteSetting("WriteLog", check("WLog"));
    WriteSetting("WriteMode", std::to_string(form.Get<controls::ComboBox>("LogH").ListIndex()));
    WriteSetting("StartMinimized", check("SMinimized"));
    WriteSetting("RunAtStartup", check("Check2"));
    for (int i = 0; i < kComponentCount; ++i) {
        WriteSetting(Name(i, "AutoKillEnabled"), check("chkAK", i));
    }
    WriteSetting("MapFullAutokill", check("chkAK", 3));

    // The upgrade's and the randomizer's values are saved once their controls exist.
    auto selected = [&](std::string_view name, int index) {
        auto* option = dynamic_cast<controls::OptionButton*>(form.Find(name, index));
        return option != nullptr && option->Value();
    };
    if (form.Find("optMode", 0) != nullptr) {
        WriteSetting("UpdateMode", selected("optMode", 0) ? "0" : selected("optMode", 1) ? "1" : "2");
    }
    if (form.Find("opt_Rnd", 0) != nullptr) {
        WriteSetting("AutoRandomize", selected("opt_Rnd", 0) ? "0" : selected("opt_Rnd", 1) ? "1" : "2");
    }
    if (auto* box = dynamic_cast<controls::TextBox*>(form.Find("txtMxD", 0))) {
        WriteSetting("MaxRndDay", box->Text());
    }
    if (auto* box = dynamic_cast<controls::TextBox*>(form.Find("txtMxD", 1))) {
        WriteSetting("MaxRndHour", box->Text());
    }
}

std::string SettingsStore::RunEntryCommand() const {
    return "\"" + principal_.AppFolder() + "/" + std::string(kLauncherExe) + "\"";
}

void SettingsStore::Check2Click() {
    const bool on = principal_.Form().Get<controls::CheckBox>("Check2").Value() == 1;
    // Stored with the entry, so a killed launcher never leaves the two disagreeing.
    if (ReadSetting("RunAtStartup", "0") != (on ? "1" : "0")) {
        WriteSetting("RunAtStartup", on ? "1" : "0");
    }
    // The Run key's entries are XDG autostart entries here, one per installation.
    platform::Autostart* autostart = principal_.Platform().autostart;
    if (autostart == nullptr) {
        return;
    }
    const std::string serverName = principal_.Form().Get<controls::Label>("SName").Caption();
    if (on) {
        autostart->Write(principal_.SettingsKey, serverName, RunEntryCommand());
    } else {
        autostart->Delete(principal_.SettingsKey, serverName, RunEntryCommand());
    }
}

}  // namespace tamix
