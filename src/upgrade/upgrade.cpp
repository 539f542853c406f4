#include "upgrade/upgrade.h"

#include <memory>
#include <string_view>

#include "base/text.h"
#include "controls/controls.h"
#include "core/number_text.h"
#include "core/server_descriptor.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/system_names.h"

namespace tamix {

namespace {

using controls::Placement;

constexpr int kUpgradeTab = 2;
constexpr int kStatusTab = 0;
constexpr const char* kTitle = "Tamix Launcher";
constexpr const char* kFromFrame = "FROM Components";
constexpr const char* kToFrame = "TO Components";
constexpr const char* kRowLabels[3] = {"Login Srv:", "Char Srv:", "Map Srv:"};
constexpr const char* kFromSettings[3] = {"LoginFrom", "CharFrom", "MapFrom"};
constexpr const char* kModeCaptions[3] = {"Manual", "Map crash", "Any crash"};
constexpr const char* kOptionSettings[3] = {"UpgradeBackup", "UpgradeFullOnly", "UpgradeSetManual"};
constexpr const char* kOptionCaptions[3] = {"Make Backup", "Only full upgrades",
                                            "Set to \"Manual\" after Upgrade"};
constexpr const char* kLastUpdateDefault = "n/a";
// The servers here have no extension, so the dialog first offers every file.
constexpr const char* kBrowseFilter = "All files|*|Executables (*.exe)|*.exe";
constexpr const char* kRunningQuestion = "The server components are running.\r\n¿Stop all to Upgrade?";

// "0" selects Manual, "1" Map crash, any other number Any crash; no number at the start counts as 0.
int ModeOfText(const std::string& text) {
    const int64_t number = RoundHalfEven(LeadingNumber(text));
    return number == 0 ? 0 : number == 1 ? 1 : 2;
}

}  // namespace

Upgrade::Upgrade(const UpgradeLinks& links)
    : links_(links),
      ownFiles_(links.files ? nullptr : std::make_unique<DiskUpgradeFiles>()),
      files_(links.files ? *links.files : *ownFiles_) {
    CreateControls();
    ConnectHandlers();
}

Upgrade::~Upgrade() {
    // The form outlives us; no control may call back into a destroyed upgrade.
    connections_.clear();
}

void Upgrade::CreateControls() {
    controls::Form& form = links_.form;
    for (int i = 0; i < 3; ++i) {
        auto& from = form.Add<controls::TextBox>("nPath", i);
        from.Place(Placement{kUpgradeTab, kFromFrame, i, 0, 1, kRowLabels[i]});
        nPath_[i] = &from;

        auto& browse = form.Add<controls::Button>("cmd_nBrowse", i);
        browse.Caption("...");
        browse.Place(Placement{kUpgradeTab, kFromFrame, i, 1, 1, ""});
        cmd_nBrowse_[i] = &browse;
    }
    for (int i = 0; i < 3; ++i) {
        auto& to = form.Add<controls::Label>("oPath", i);
        to.Place(Placement{kUpgradeTab, kToFrame, i, 0, 1, kRowLabels[i]});
        oPath_[i] = &to;
    }
    auto& last = form.Add<controls::Label>("oPath", 3);
    last.Caption(kLastUpdateDefault);
    last.Place(Placement{kUpgradeTab, "", 0, 0, 1, "Last Upgrade:"});
    oPath_[3] = &last;

    auto& now = form.Add<controls::Button>("UpdateNow");
    now.Caption("Upgrade Now!");
    now.Place(Placement{kUpgradeTab, "", 0, 1, 1, ""});
    UpdateNow_ = &now;

    auto group = controls::OptionGroup::Create();
    for (int k = 0; k < 3; ++k) {
        auto& mode = form.Add<controls::OptionButton>("optMode", k);
        mode.Caption(kModeCaptions[k]);
        mode.Place(Placement{kUpgradeTab, "Upgrade Trigger:", k, 0, 1, ""});
        group->Add(mode);
        optMode_[k] = &mode;
    }
    // Manual until the settings are loaded; selected before the handlers exist, so nothing is stored.
    optMode_[0]->Value(true);

    for (int k = 0; k < 3; ++k) {
        auto& option = form.Add<controls::CheckBox>("chk_Opts", k);
        option.Caption(kOptionCaptions[k]);
        option.Value(1);
        option.Place(Placement{kUpgradeTab, "Options", k, 0, 1, ""});
        chk_Opts_[k] = &option;
    }
    SSTab1_ = dynamic_cast<controls::TabStrip*>(form.Find("SSTab1"));
}

void Upgrade::ConnectHandlers() {
    auto connect = [this](controls::Event<>& event, std::function<void()> handler) {
        connections_.push_back(event.Connect(std::move(handler)));
    };
    connect(UpdateNow_->Click, [this] { UpdateNow_Click(); });
    for (int i = 0; i < 3; ++i) {
        connect(cmd_nBrowse_[i]->Click, [this, i] { cmd_nBrowse_Click(i); });
        connect(optMode_[i]->Click, [this, i] { optMode_Click(i); });
        connect(nPath_[i]->LostFocus, [this, i] { nPath_LostFocus(i); });
        connect(chk_Opts_[i]->Click, [this, i] { chk_Opts_Click(i); });
    }
    if (SSTab1_ != nullptr) {
        connect(SSTab1_->Click, [this] { SSTab1_Click(); });
    }
}

std::vector<SettingRow> Upgrade::SettingsRows() {
    // LoginFrom, CharFrom, MapFrom, UpdateMode, the options and LASTUPDATE are read by
    // RefreshUpgradeTab, after the table's loads, and stored at once when they change; only the
    // trigger is saved with the other values.
    return {
        SettingRow{"UpdateMode", "0", "optMode", nullptr, [this] { return std::to_string(UpdateMode()); }}};
}

void Upgrade::RefreshUpgradeTab() {
    for (int i = 0; i < 3; ++i) {
        nPath_[i]->Text(links_.settings.ReadSetting(kFromSettings[i], ""));
    }
    for (int i = 0; i < 3; ++i) {
        oPath_[i]->Caption(ExePath(links_.servers.SelectedExe(i)));
    }
    SelectMode(ModeOfText(links_.settings.ReadSetting("UpdateMode", "0")));
    for (int k = 0; k < 3; ++k) {
        // As every check box: anything but "0" checks.
        chk_Opts_[k]->Value(links_.settings.ReadSetting(kOptionSettings[k], "1") == "0" ? 0 : 1);
    }
    oPath_[3]->Caption(links_.settings.ReadSetting("LASTUPDATE", kLastUpdateDefault));
}

int Upgrade::UpdateMode() const {
    return optMode_[0]->Value() ? 0 : optMode_[1]->Value() ? 1 : 2;
}

void Upgrade::SelectMode(int mode) {
    // Selecting by code raises the option's click, which stores the mode again.
    optMode_[mode]->Value(true);
}

void Upgrade::optMode_Click(int index) {
    UpdateNow_->Enabled(index == 0);
    links_.settings.WriteSetting("UpdateMode", std::to_string(UpdateMode()));
}

void Upgrade::cmd_nBrowse_Click(int index) {
    // The three browse buttons look alike: the title says whose build is being chosen.
    const std::string title = std::string("Select the new ") + kServers[index].serverName;
    const std::string path = links_.dialogs.OpenFile(title, kBrowseFilter, nPath_[index]->Text());
    if (path.empty()) {
        return;
    }
    nPath_[index]->Text(path);
    links_.settings.WriteSetting(kFromSettings[index], path);
}

void Upgrade::nPath_LostFocus(int index) {
    // A typed path is kept as a picked one is: a crash after a restart upgrades from it.
    StoreIfChanged(kFromSettings[index], "", nPath_[index]->Text());
}

void Upgrade::chk_Opts_Click(int index) {
    StoreIfChanged(kOptionSettings[index], "1", std::to_string(chk_Opts_[index]->Value()));
}

void Upgrade::StoreIfChanged(const char* name, const char* def, const std::string& value) {
    // A refresh sets the controls to the stored values; that is no change to store.
    if (links_.settings.ReadSetting(name, def) != value) {
        links_.settings.WriteSetting(name, value);
    }
}

void Upgrade::SSTab1_Click() {
    if (SSTab1_ != nullptr && SSTab1_->Tab() == kUpgradeTab) {
        RefreshUpgradeTab();
    }
}

std::string Upgrade::ResultText(int result) const {
    switch (result) {
        case kUpgradeDone:
            return "Upgrade was succesfull!";
        case kNothingChanged:
            return "FROM and TO components are the same version, upgrade stopped!";
        case kNotAllChanged:
            return "Some components don't have changes, upgrade stopped!";
        case kUpgradeFailed:
        case kSourceUnusable:
            return "Error, please check log Window!";
        case kSourceEmpty:
            return "Please, select the right new components (login, char, map)";
        case kSourcesEqual:
            return "Error, please select the right components.";
        case kUpgradeBusy:
            return "An upgrade is waiting for the servers to stop, please wait.";
        default:
            break;
    }
    const int i = result - kLoginSourceMissing;
    return i >= 0 && i < 3 ? "File missing: " + nPath_[i]->Text() : "";
}

bool Upgrade::AskAndRun(std::function<void(int result)> done) {
    uint64_t running = 0;
    for (int i = 0; i < 3; ++i) {
        running += links_.servers.ProcessId(i);
    }
    if (running > 0 &&
        links_.dialogs.MsgBox(kRunningQuestion, platform::MsgIcon::Question, platform::MsgButtons::YesNo, 0,
                              kTitle) != platform::MsgAnswer::Yes) {
        return false;
    }
    RunUpgrade(0, std::move(done));
    return true;
}

void Upgrade::ShowLogAfterFailure(int result) {
    if ((result == kUpgradeFailed || result == kSourceUnusable) && SSTab1_ != nullptr) {
        SSTab1_->Tab(kStatusTab);  // where the log is
    }
}

void Upgrade::UpdateNow_Click() {
    AskAndRun([this](int result) {
        const bool critical = result >= kSourcesEqual;
        links_.dialogs.MsgBox(ResultText(result),
                              critical ? platform::MsgIcon::Critical : platform::MsgIcon::Information,
                              platform::MsgButtons::Ok, 0, kTitle);
        ShowLogAfterFailure(result);
    });
}

bool Upgrade::ConsoleCommand(const std::string& line, std::string& answer,
                             std::function<void(const std::string&)> later, bool* refused) {
    const std::string_view text = base::Trim(line, " \t\r\n");
    const std::string_view word = text.substr(0, text.find_first_of(" \t"));
    if (word != "upgrade") {
        return false;
    }
    answer.clear();
    const bool wrongWords = word.size() != text.size();
    const bool disabled = !wrongWords && !UpdateNow_->Enabled();
    if (refused != nullptr) {
        *refused = wrongWords || disabled;
    }
    if (wrongWords) {
        answer = "usage: upgrade";
    } else if (disabled) {
        answer = "\"Upgrade Now!\" is disabled while the upgrade trigger is not \"Manual\"";
    } else {
        // Before the command returns, the answer; after it, `later`.
        auto returned = std::make_shared<bool>(false);
        std::string* now = &answer;
        auto finished = [this, now, returned, later = std::move(later)](int result) {
            ShowLogAfterFailure(result);
            if (!*returned) {
                *now = ResultText(result);
            } else if (later) {
                later(ResultText(result));
            }
        };
        const bool ran = AskAndRun(std::move(finished));
        *returned = true;
        if (!ran) {
            answer = "upgrade cancelled";
        } else if (answer.empty()) {
            answer = "upgrade under way: the servers are stopping, the outcome follows";
        }
    }
    return true;
}

std::string Upgrade::ExePath(const std::string& exe) const {
    return platform::JoinPath(links_.appFolder, exe);
}

void Upgrade::Log(const std::string& text, int kind) {
    links_.log.AddLogEntry(text, kind);
}

}  // namespace tamix
