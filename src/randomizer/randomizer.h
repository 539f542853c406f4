#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "controls/event.h"
#include "core/subsystem_links.h"
#include "docstore/document.h"
#include "platform/clock.h"

namespace controls {
class Button;
class ComboBox;
class Form;
class Label;
class ListBox;
class OptionButton;
class Scheduler;
class ScrollBar;
class TextBox;
class Timer;
}  // namespace controls
namespace platform {
class Dialogs;
}

namespace tamix {

class RandomSource;
struct ConfChain;
struct RootWrite;

// What the randomizer reaches of the rest of the launcher. Every reference outlives the Randomizer.
struct RandomizerLinks {
    controls::Form& form;
    controls::Scheduler& scheduler;
    platform::Clock& clock;
    platform::Dialogs& dialogs;
    StatusLogSink& log;
    SettingsAccess& settings;
    ServerControl& servers;
    RandomSource& random;
    std::string appFolder;  // the server root, without its trailing "/"
};

// The battle randomizer: the rules and their editor, the randomize run over the battle
// configuration (with the files it imports), the map-start limits and the weekly calendar. Creates
// its controls on the "Randomizer" tab and its timer tmr_Calendar when it is built.
class Randomizer : public MapStartHook {
  public:
    explicit Randomizer(const RandomizerLinks& links);
    ~Randomizer() override;
    Randomizer(const Randomizer&) = delete;
    Randomizer& operator=(const Randomizer&) = delete;

    // The randomizer's settings values in load order (AutoRandomize read three times, the limits,
    // the map-start counters); the rows with a save function are in SaveSettings order.
    std::vector<SettingRow> SettingsRows();
    // randomize, rules, rule NAME MIN MAX, unrule NAME, calendar, calendar add DAY HH:MM yes|no,
    // calendar remove DAY HH:MM. False when the line is none of them; answer is one line, and
    // refused (when given) tells whether the command was refused (bad input, nothing done).
    bool ConsoleCommand(const std::string& line, std::string& answer, bool* refused = nullptr);

    // Rules and editor.
    void LoadRandomizerData();
    void FillRuleList();
    void SelectRuleInList(const std::string& name);
    void CmdParamClick();
    void LstRndClick();
    void RAddClick(int index);
    // True once the battle configuration was read at start-up; the editors work only then.
    bool Loaded() const;

    // One run over the battle configuration.
    void RunRandomizer();

    // Schedule and calendar.
    void RandomizeOnMapStart() override;
    void SelectFirstCalendarItems();
    void LoadCalendar();
    void OptRndClick(int index);
    void Command2Click();
    void CmdCalendarClick(int index);
    void ScrollTimeChange(int index);
    void TmrCalendarTimer();
    static std::string CalendarEntryText(const docstore::Field& entry);
    static int DayNumber(std::string_view day);

    docstore::Document& RandomizerDoc() { return *randomizerDoc_; }
    // The map-start counters (LastRandomize empty: no time yet).
    std::optional<platform::LocalTime> LastRandomize;
    int32_t HourRndCnt = 0;
    int32_t DayRndCnt = 0;
    bool SelectingRule = false;

  private:
    enum class RunOutcome { NothingToDo, ReadFailed, WriteFailed, Done };
    struct RunResult {
        RunOutcome outcome = RunOutcome::NothingToDo;
        int linesChanged = 0;
        int filesWritten = 0;
        int filesKept = 0;  // ruled lines that already held their new values: not rewritten
        std::string failedPath;
    };

    void CreateControls();
    void ConnectHandlers();
    RunResult Run();
    void LogLinesOfRule(const ConfChain& chain, const class BattleEdit& edit, const std::string& name,
                        const std::vector<size_t>& lines, const std::vector<std::string>& changedFiles);
    void ApplyRules(const ConfChain& chain, const std::vector<RootWrite>& targets, class BattleEdit& edit,
                    std::vector<bool>& ruled, RunResult& result);
    void SelectTab(int tab);
    void Message(const std::string& text);
    void BoundGotFocus(controls::TextBox& box);
    void BoundKeyPress(controls::TextBox& box, int& key);
    void BoundLostFocus(controls::TextBox& box);
    void TimeKeyPress(int index, int& key);
    void TimeChange(int index);
    int TimeMaximum(int index) const;
    void CommonEnd();
    std::string BattlePath() const;
    std::string RulesPath() const;
    std::string CalendarPath() const;
    docstore::DocumentPtr Node(std::string_view name) const;
    bool CalendarLoaded() const;
    double Limit(int index) const;
    void WriteCounters();

    // randomize.xml and rndcalendar.xml, in a root others may write into: read only as regular files,
    // never waiting; written only as regular files inside the root.
    enum class XmlRead { Read, Missing, NotRead, Damaged };
    XmlRead ReadRootXml(const std::string& path, docstore::Document& node);
    // Renames a file that cannot be kept as read to "<path>.bad-YYYYMMDDHHMMSS", so that what replaces
    // it loses nothing; why and how many items were read go into the one Warning.
    void SetAside(const std::string& path, const std::string& why, size_t itemsRead);
    // False, with an Error line and saveRefusal_ set, when the file may not be replaced.
    bool WriteRootXml(docstore::Document& node, const std::string& path);
    // The answer of a console command, with the refused save when there was one.
    std::string Saved(std::string answer) const;

    std::string RulesAnswer() const;
    std::string CalendarAnswer() const;
    std::string RuleCommand(const std::vector<std::string>& words, bool& refused);
    std::string UnruleCommand(const std::vector<std::string>& words, bool& refused);
    std::string CalendarCommand(const std::vector<std::string>& words, bool& refused);

    RandomizerLinks links_;
    docstore::DocumentPtr randomizerDoc_;
    bool calendarLoaded_ = false;
    std::string saveRefusal_;           // why the last save was refused; empty when it was written
    std::set<std::string> unwritable_;  // damaged files that could not be set aside: never replaced
    std::vector<controls::Connection> connections_;

    // Bound once when the controls are made.
    controls::OptionButton* optRnd_[3] = {};
    controls::Button* command2_ = nullptr;
    controls::Label* caution_ = nullptr;
    controls::ComboBox* cmdParam_ = nullptr;
    controls::TextBox* rIni_ = nullptr;
    controls::TextBox* rEnd_ = nullptr;
    controls::Button* rAdd_[2] = {};
    controls::ListBox* lstRnd_ = nullptr;
    controls::Label* lvlMax_[2] = {};
    controls::TextBox* txtMxD_[2] = {};
    controls::ComboBox* lstDay_ = nullptr;
    controls::TextBox* txtTime_[2] = {};
    // Set while a typed hour or minute moves its scroll bar, so the bar does not rewrite the box.
    bool timeTyped_ = false;
    controls::ScrollBar* scrollTime_[2] = {};
    controls::ComboBox* cmbRstrt_ = nullptr;
    controls::Button* cmdCalendar_[2] = {};
    controls::ListBox* lstDTRands_ = nullptr;
    controls::Timer* tmrCalendar_ = nullptr;
};

}  // namespace tamix
