#include "randomizer/randomizer.h"

#include "controls/controls.h"
#include "core/conf_imports.h"
#include "core/number_text.h"
#include "platform/system_names.h"
#include "randomizer/battle_lines.h"
#include "randomizer/local_date_time.h"

namespace tamix {

namespace {

using controls::Placement;

constexpr int kRandomizerTab = 3;
constexpr const char* kConfiguration = "Server Configuration";
constexpr const char* kLimits = "Limit (map start mode)";
constexpr const char* kCalendar = "Randomize Calendar  (program  mode)";
// The position is also the digit stored as AutoRandomize: 0 Map Start, 1 Manual, 2 Program.
// Reordering the captions would change what stored settings mean.
constexpr const char* kModeCaptions[3] = {"Map Start", "Manual", "Program"};
// Monday is at position 0, so a position plus 1 equals the number IsoWeekDay gives; WeekDay itself
// starts with Sunday at 0.
constexpr const char* kDays[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

}  // namespace

// The document starts without children, so Loaded() is false until LoadRandomizerData has read the
// configuration.
Randomizer::Randomizer(const RandomizerLinks& links)
    : links_(links), randomizerDoc_(std::make_shared<docstore::Document>()) {
    CreateControls();
    ConnectHandlers();
}

Randomizer::~Randomizer() {
    // The handlers hold a raw this pointer, so they are released before the members go away. The
    // timer belongs to the scheduler and is switched off, not destroyed.
    connections_.clear();
    if (tmrCalendar_ != nullptr) {
        tmrCalendar_->Enabled(false);
    }
}

void Randomizer::CreateControls() {
    controls::Form& form = links_.form;

    auto group = controls::OptionGroup::Create();
    for (int i = 0; i < 3; ++i) {
        optRnd_[i] = &form.Add<controls::OptionButton>("opt_Rnd", i);
        optRnd_[i]->Caption(kModeCaptions[i]);
        optRnd_[i]->Place(Placement{kRandomizerTab, "", 0, i, 1, i == 0 ? " Randomize at:" : ""});
        group->Add(*optRnd_[i]);
    }
    command2_ = &form.Add<controls::Button>("Command2");
    command2_->Caption("Randomize Now!");
    command2_->Place(Placement{kRandomizerTab, "", 0, 3, 1, ""});
    caution_ = &form.Add<controls::Label>("lblCaution");
    caution_->Caption("Caution!, this functions are only for Advanced Administrators!");
    caution_->ForeColor(controls::Color{255, 0, 0});
    caution_->Place(Placement{kRandomizerTab, "", 1, 0, 4, ""});

    cmdParam_ = &form.Add<controls::ComboBox>("cmdParam");
    cmdParam_->Place(Placement{kRandomizerTab, kConfiguration, 0, 0, 2, "Parameter:"});
    rIni_ = &form.Add<controls::TextBox>("rIni");
    rIni_->MaxLength(9);
    rIni_->Place(Placement{kRandomizerTab, kConfiguration, 1, 0, 1, "Min. Value:"});
    rEnd_ = &form.Add<controls::TextBox>("rEnd");
    rEnd_->MaxLength(9);
    rEnd_->Place(Placement{kRandomizerTab, kConfiguration, 1, 1, 1, "Max. Value:"});
    const char* addCaptions[2] = {"Update", "Remove"};
    for (int i = 0; i < 2; ++i) {
        rAdd_[i] = &form.Add<controls::Button>("rAdd", i);
        rAdd_[i]->Caption(addCaptions[i]);
        rAdd_[i]->Place(Placement{kRandomizerTab, kConfiguration, 2, i, 1, ""});
    }
    lstRnd_ = &form.Add<controls::ListBox>("lstRnd");
    lstRnd_->Place(Placement{kRandomizerTab, kConfiguration, 3, 0, 2, ""});

    const char* limitLabels[2] = {"Rnd x hour:", "Rnd x day:"};
    for (int i = 0; i < 2; ++i) {
        lvlMax_[i] = &form.Add<controls::Label>("lvlMax", i);
        lvlMax_[i]->Caption(limitLabels[i]);
        lvlMax_[i]->Place(Placement{kRandomizerTab, kLimits, i, 0, 1, ""});
        txtMxD_[i] = &form.Add<controls::TextBox>("txtMxD", i);
        txtMxD_[i]->Text("1");
        txtMxD_[i]->Place(Placement{kRandomizerTab, kLimits, i, 1, 1, ""});
    }

    lstDay_ = &form.Add<controls::ComboBox>("lstDay");
    for (const char* day : kDays) {
        lstDay_->AddItem(day);
    }
    lstDay_->Place(Placement{kRandomizerTab, kCalendar, 0, 0, 1, "Day:"});
    const int scrollMax[2] = {23, 59};
    for (int i = 0; i < 2; ++i) {
        txtTime_[i] = &form.Add<controls::TextBox>("txt_Time", i);
        txtTime_[i]->MaxLength(2);
        txtTime_[i]->Text("00");
        txtTime_[i]->Place(Placement{kRandomizerTab, kCalendar, 0, 1 + 2 * i, 1, i == 0 ? "Time:" : ""});
        scrollTime_[i] = &form.Add<controls::ScrollBar>("ScrollTime", i);
        // The upper arrow raises the value: Min is the top.
        scrollTime_[i]->Min(scrollMax[i]);
        scrollTime_[i]->Max(0);
        scrollTime_[i]->Value(0);
        scrollTime_[i]->Place(Placement{kRandomizerTab, kCalendar, 0, 2 + 2 * i, 1, ""});
    }
    cmbRstrt_ = &form.Add<controls::ComboBox>("cmbRstrt");
    cmbRstrt_->AddItem("Yes");
    cmbRstrt_->AddItem("No");
    cmbRstrt_->Place(Placement{kRandomizerTab, kCalendar, 1, 0, 1, "Restart?"});
    const char* calendarTips[2] = {"Add this day and time to the calendar", "Remove the selected entry"};
    const char* calendarCaptions[2] = {"+", "-"};
    for (int i = 0; i < 2; ++i) {
        cmdCalendar_[i] = &form.Add<controls::Button>("cmdCalendar", i);
        cmdCalendar_[i]->Caption(calendarCaptions[i]);
        cmdCalendar_[i]->ToolTip(calendarTips[i]);
        cmdCalendar_[i]->Place(Placement{kRandomizerTab, kCalendar, 1, 1 + i, 1, ""});
    }
    lstDTRands_ = &form.Add<controls::ListBox>("lstDTRands");
    lstDTRands_->Place(Placement{kRandomizerTab, kCalendar, 2, 0, 5, ""});

    // The window's timer table may already hold it.
    tmrCalendar_ = links_.scheduler.FindTimer("tmr_Calendar");
    if (tmrCalendar_ == nullptr) {
        tmrCalendar_ = &links_.scheduler.CreateTimer("tmr_Calendar", 15000, false);
    }
}

void Randomizer::ConnectHandlers() {
    auto connect = [this](auto& event, auto handler) {
        connections_.push_back(event.Connect(std::move(handler)));
    };
    for (int i = 0; i < 3; ++i) {
        connect(optRnd_[i]->Click, [this, i] { OptRndClick(i); });
    }
    connect(command2_->Click, [this] { Command2Click(); });
    connect(cmdParam_->Click, [this] { CmdParamClick(); });
    connect(lstRnd_->Click, [this] { LstRndClick(); });
    for (int i = 0; i < 2; ++i) {
        connect(rAdd_[i]->Click, [this, i] { RAddClick(i); });
        connect(cmdCalendar_[i]->Click, [this, i] { CmdCalendarClick(i); });
        connect(scrollTime_[i]->Change, [this, i] { ScrollTimeChange(i); });
    }
    for (int i = 0; i < 2; ++i) {
        controls::TextBox* box = txtTime_[i];
        connect(box->GotFocus, [this, box] { BoundGotFocus(*box); });
        connect(box->KeyPress, [this, i](int& key) { TimeKeyPress(i, key); });
        connect(box->Change, [this, i] { TimeChange(i); });
        connect(box->LostFocus, [this, i] { ScrollTimeChange(i); });
        // A limit is a count of runs: a letter in it would be saved as a number it does not show.
        connect(txtMxD_[i]->KeyPress, [](int& key) { controls::DigitsOnly(key); });
    }
    for (controls::TextBox* box : {rIni_, rEnd_}) {
        connect(box->GotFocus, [this, box] { BoundGotFocus(*box); });
        connect(box->KeyPress, [this, box](int& key) { BoundKeyPress(*box, key); });
        connect(box->LostFocus, [this, box] { BoundLostFocus(*box); });
    }
    connect(tmrCalendar_->Tick, [this] { TmrCalendarTimer(); });
}

// The rows' functions capture this or a control pointer, so they may be called only while the
// Randomizer and its controls exist. The order of the rows matters, as later mode rows override
// earlier ones.
std::vector<SettingRow> Randomizer::SettingsRows() {
    std::vector<SettingRow> rows;
    // The mode is read three times, as it always was: a missing value selects Manual first and is
    // then replaced by Map Start.
    rows.push_back({"AutoRandomize", "1", "opt_Rnd(1)",
                    [this](const std::string& v) {
                        if (v == "1")
                            optRnd_[1]->Value(true);
                    },
                    [this] {
                        // This single row saves the mode for all three buttons. "2" is also the
                        // answer when no button is selected.
                        return std::string(optRnd_[0]->Value() ? "0" : optRnd_[1]->Value() ? "1" : "2");
                    }});
    rows.push_back({"AutoRandomize", "0", "opt_Rnd(0)",
                    [this](const std::string& v) {
                        if (v == "0")
                            optRnd_[0]->Value(true);
                    },
                    nullptr});
    // The default "0" never matches "2", so a missing value leaves the choice made by the row
    // before. A stored "2" passes the first two rows untouched and selects Program here.
    rows.push_back({"AutoRandomize", "0", "opt_Rnd(2)",
                    [this](const std::string& v) {
                        if (v == "2")
                            optRnd_[2]->Value(true);
                    },
                    nullptr});
    // Crossed over against the boxes' labels on purpose; loading and saving cross alike.
    const char* limitNames[2] = {"MaxRndDay", "MaxRndHour"};
    for (int i = 0; i < 2; ++i) {
        controls::TextBox* box = txtMxD_[i];
        // A 3 typed into the box labelled "Rnd x hour:" is stored as MaxRndDay and comes back into
        // that same box. Changing the order of the names on its own would swap the limits of
        // existing users.
        rows.push_back({limitNames[i], "1", box->FullName(),
                        [box](const std::string& v) { box->Text(NumberText(LeadingNumber(v))); },
                        [box] { return box->Text(); }});
    }
    // The counters are written at once by each map-start run, never by SaveSettings. A missing or
    // unreadable time is the time of loading.
    rows.push_back({"LastRandomize", "", "",
                    [this](const std::string& v) {
                        // Once this has run, LastRandomize holds a time, whether or not the stored
                        // text could be read.
                        LastRandomize = ParseLocalDateTime(v);
                        if (!LastRandomize)
                            LastRandomize = links_.clock.Now();
                    },
                    nullptr});
    // Text that is not a 32-bit number counts as 0, so a damaged counter starts afresh.
    rows.push_back({"DayRndCnt", "0", "",
                    [this](const std::string& v) { DayRndCnt = ParseInt32(v).value_or(0); }, nullptr});
    rows.push_back({"HourRndCnt", "0", "",
                    [this](const std::string& v) { HourRndCnt = ParseInt32(v).value_or(0); }, nullptr});
    return rows;
}

std::string Randomizer::BattlePath() const {
    return platform::JoinPath(links_.appFolder, "conf/battle_athena.conf");
}

std::string Randomizer::RulesPath() const {
    return platform::JoinPath(links_.appFolder, "randomize.xml");
}

std::string Randomizer::CalendarPath() const {
    return platform::JoinPath(links_.appFolder, "rndcalendar.xml");
}

// Callers use the result without a null test; a child that does not exist is recognised by its
// empty name, as in Loaded().
docstore::DocumentPtr Randomizer::Node(std::string_view name) const {
    return randomizerDoc_->Childs().Child(name);
}

// Becomes true when LoadRandomizerData adds the "Battle_Athena" child, which happens after the
// configuration was read. A failed load therefore leaves it false.
bool Randomizer::Loaded() const {
    return !Node("Battle_Athena")->Name().empty();
}

// Does nothing when the form has no such control or it is not a tab strip.
void Randomizer::SelectTab(int tab) {
    // The tab strip is the main window's; looked up when needed, as it may come after us.
    if (auto* tabs = dynamic_cast<controls::TabStrip*>(links_.form.Find("SSTab1"))) {
        tabs->Tab(tab);
    }
}

}  // namespace tamix
