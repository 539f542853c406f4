#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/event.h"
#include "core/subsystem_links.h"
#include "upgrade/upgrade_files.h"

namespace controls {
class Form;
class Button;
class CheckBox;
class Label;
class OptionButton;
class TabStrip;
class TextBox;
}  // namespace controls
namespace platform {
class Clock;
class Dialogs;
}  // namespace platform

namespace tamix {

// What the upgrade needs from the rest of the launcher. Every reference must outlive the Upgrade.
struct UpgradeLinks {
    controls::Form& form;  // holds SSTab1; the upgrade adds its own controls
    StatusLogSink& log;
    SettingsAccess& settings;
    ServerControl& servers;
    platform::Clock& clock;
    platform::Dialogs& dialogs;
    std::string appFolder;          // the server root without its trailing "/"
    UpgradeFiles* files = nullptr;  // nullptr: the real file system
};

// Result codes of RunUpgrade.
enum UpgradeResult : int {
    kUpgradeUnderWay = -1,  // waiting for the servers to stop; the outcome comes later
    kUpgradeDone = 0,
    kNothingChanged = 1,
    kNotAllChanged = 2,
    kUpgradeFailed = 3,
    kSourceEmpty = 4,
    kSourcesEqual = 5,
    kLoginSourceMissing = 6,  // 7 Char, 8 Map
    kUpgradeBusy = 9,         // another run is waiting for its servers to stop
    kSourceUnusable = 10,     // a FROM file or the backup folder cannot be used; nothing was stopped
};

// Component upgrade: the "Upgrade Server" tab (sources, targets, trigger, options) and the procedure
// that replaces the three server executables, with a backup, by hand or after a crash.
class Upgrade : public UpgradeTrigger {
  public:
    // Creates the tab's controls on links.form and connects their handlers.
    explicit Upgrade(const UpgradeLinks& links);
    ~Upgrade() override;
    Upgrade(const Upgrade&) = delete;
    Upgrade& operator=(const Upgrade&) = delete;

    // The one row of SaveSettings: UpdateMode. Its other values are loaded by RefreshUpgradeTab.
    std::vector<SettingRow> SettingsRows();

    void RefreshUpgradeTab();
    // trigger 0 by hand, 1/2/3 after a Login/Char/Map crash; 0 = done, 1..10 = not done, -1 = under
    // way (UpgradeResult): the running servers are stopping, and the copy, the starts and `done`
    // follow once they have ended. `done` gets the outcome, at once when there is no wait.
    int RunUpgrade(int trigger, std::function<void(int result)> done);
    int RunUpgrade(int trigger) override { return RunUpgrade(trigger, nullptr); }
    // The selected trigger: 0 "Manual", 1 "Map crash", 2 "Any crash".
    int UpdateMode() const override;

    void UpdateNow_Click();
    void cmd_nBrowse_Click(int index);
    void optMode_Click(int index);
    void nPath_LostFocus(int index);
    void chk_Opts_Click(int index);
    void SSTab1_Click();

    // The console's "upgrade": true when the line is this command. The question goes through the
    // dialogs as the button's does; answer gets the result message to print ("" when not run). A run
    // that waits for its servers to stop answers that it is under way, and `later` gets the result
    // message when it is over.
    // refused (when given) is set when the command was refused (wrong words, "Upgrade Now!" disabled).
    bool ConsoleCommand(const std::string& line, std::string& answer,
                        std::function<void(const std::string&)> later = nullptr, bool* refused = nullptr);

    // The message box text of a result of the "Upgrade Now!" button.
    std::string ResultText(int result) const;

  private:
    struct Run;
    void CreateControls();
    void ConnectHandlers();
    void SelectMode(int mode);
    void StoreIfChanged(const char* name, const char* def, const std::string& value);
    // The question and the run of the button; false when the operator said No. `done` gets the
    // outcome, at once or when the servers have stopped.
    bool AskAndRun(std::function<void(int result)> done);
    void ShowLogAfterFailure(int result);

    // The checks before anything is stopped: kUpgradeDone to go on, kUpgradeFailed with the failure,
    // else the result to return at once.
    int CheckSources(Run& run, std::string& failure);
    // The procedure after the stops: backup, copy, dates; false with the failure's description.
    bool ReplaceExecutables(Run& run, std::string& failure);
    // One executable into the backup folder under a name no file has yet; false with the failure.
    bool BackUp(const std::string& folder, const std::string& stamp, const std::string& exe,
                std::string& failure);
    void FinalSteps(const Run& run);
    void Log(const std::string& text, int kind);
    std::string ExePath(const std::string& exe) const;

    UpgradeLinks links_;
    std::unique_ptr<UpgradeFiles> ownFiles_;
    UpgradeFiles& files_;

    std::array<controls::TextBox*, 3> nPath_{};
    std::array<controls::Button*, 3> cmd_nBrowse_{};
    std::array<controls::Label*, 4> oPath_{};
    std::array<controls::OptionButton*, 3> optMode_{};
    std::array<controls::CheckBox*, 3> chk_Opts_{};
    controls::Button* UpdateNow_ = nullptr;
    controls::TabStrip* SSTab1_ = nullptr;  // nullptr when the form has no tab strip
    bool underWay_ = false;
    std::vector<controls::Connection> connections_;
};

}  // namespace tamix
