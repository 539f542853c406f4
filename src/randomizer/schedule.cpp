#include <cstdio>
#include <limits>

#include "controls/controls.h"
#include "core/number_text.h"
#include "docstore/docstore.h"
#include "randomizer/local_date_time.h"
#include "randomizer/randomizer.h"

namespace tamix {

namespace {

constexpr int kStatusTab = 0;
constexpr int kExtra = 3;

// Saturates at the largest int32_t, since one more would be signed overflow, and a negative count
// would slip under the limits again.
int32_t CountOneMore(int32_t count) {
    return count == std::numeric_limits<int32_t>::max() ? count : count + 1;
}

// The words are views into the caller's text and must not outlive it. Runs of blanks yield no
// empty words: "Mon  08:30 " gives "Mon" and "08:30".
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t start = 0;
    while (start < text.size()) {
        size_t blank = text.find(' ', start);
        if (blank == std::string_view::npos) {
            blank = text.size();
        }
        if (blank > start) {
            words.push_back(text.substr(start, blank - start));
        }
        start = blank + 1;
    }
    return words;
}

}  // namespace

void Randomizer::OptRndClick(int) {
    // The calendar's clock runs exactly while "Program" is the mode.
    tmrCalendar_->Enabled(optRnd_[2]->Value());
}

void Randomizer::Command2Click() {
    RunRandomizer();
    SelectTab(kStatusTab);
}

double Randomizer::Limit(int index) const {
    return LeadingNumber(txtMxD_[index]->Text());
}

void Randomizer::RandomizeOnMapStart() {
    if (!optRnd_[0]->Value()) {
        return;
    }
    const platform::LocalTime now = links_.clock.Now();
    if (!LastRandomize) {
        LastRandomize = now;
    }
    // Windows are the clock hour and the calendar day, date included: a count made on an earlier
    // day never carries over.
    if (SameHour(*LastRandomize, now)) {
        if (Limit(0) <= HourRndCnt) {
            return;
        }
    } else {
        HourRndCnt = 0;
    }
    if (SameDay(*LastRandomize, now)) {
        if (Limit(1) <= DayRndCnt) {
            return;
        }
    } else {
        DayRndCnt = 0;
    }
    const RunResult result = Run();
    if (result.linesChanged == 0 || result.filesWritten + result.filesKept == 0) {
        // A run that changed nothing (no rules yet, no ruled line, a file that could not be read)
        // takes nothing from the limits: the rules added next still get their starts.
        return;
    }
    HourRndCnt = CountOneMore(HourRndCnt);
    DayRndCnt = CountOneMore(DayRndCnt);
    LastRandomize = links_.clock.Now();
    WriteCounters();
}

void Randomizer::WriteCounters() {
    links_.settings.WriteSetting("LastRandomize", LocalDateTimeText(*LastRandomize));
    links_.settings.WriteSetting("DayRndCnt", std::to_string(DayRndCnt));
    links_.settings.WriteSetting("HourRndCnt", std::to_string(HourRndCnt));
}

void Randomizer::SelectFirstCalendarItems() {
    lstDay_->ListIndex(0);
    cmbRstrt_->ListIndex(0);
}

void Randomizer::ScrollTimeChange(int index) {
    if (timeTyped_) {
        return;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%02d", scrollTime_[index]->Value());
    txtTime_[index]->Text(text);
}

int Randomizer::TimeMaximum(int index) const {
    return index == 0 ? 23 : 59;
}

void Randomizer::TimeKeyPress(int index, int& key) {
    controls::DigitsOnly(key);
    if (key == 0 || key == controls::kKeyBackspace) {
        return;
    }
    // A digit that would make an hour past 23 (a minute past 59) is refused, so the box never
    // shows a time the calendar cannot hold.
    const controls::TextBox& box = *txtTime_[index];
    std::string typed = box.Text();
    typed.replace(box.SelStart(), box.SelLength(), 1, static_cast<char>(key));
    if (typed.size() > 2 || std::stoi(typed) > TimeMaximum(index)) {
        key = 0;
    }
}

void Randomizer::TimeChange(int index) {
    const std::string& text = txtTime_[index]->Text();
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) {
        return;  // leaving the box shows the bar's time again
    }
    const int value = std::stoi(text);
    if (value > TimeMaximum(index)) {
        return;
    }
    timeTyped_ = true;
    scrollTime_[index]->Value(value);
    timeTyped_ = false;
}

// Turns a field named "Mon_08:30" whose Restart parameter is "Yes" into "Mon 08:30 restart=Y".
// TmrCalendarTimer splits this text at its blanks, so the three-word shape has to stay.
std::string Randomizer::CalendarEntryText(const docstore::Field& entry) {
    std::string text = entry.Name();
    for (char& c : text) {
        if (c == '_') {
            c = ' ';
        }
    }
    return text + (entry.Parameters().Parameter("Restart")->Value() == "Yes" ? " restart=Y" : " restart=N");
}

// Monday is 1 and Sunday 7, in step with the ISO weekday it is compared with. An unknown or
// differently spelt day gives 0, which matches no day.
int Randomizer::DayNumber(std::string_view day) {
    static constexpr std::string_view kDays[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (int i = 0; i < 7; ++i) {
        if (day == kDays[i]) {
            return i + 1;
        }
    }
    return 0;
}

bool Randomizer::CalendarLoaded() const {
    return calendarLoaded_;
}

void Randomizer::LoadCalendar() {
    if (Node("Calendar")->Name().empty()) {
        randomizerDoc_->Childs().AddChild("Calendar");
    }
    docstore::DocumentPtr calendar = Node("Calendar");
    // A missing file leaves the calendar empty.
    if (ReadRootXml(CalendarPath(), *calendar) == XmlRead::Damaged) {
        SetAside(CalendarPath(), "does not parse whole", calendar->Fields().Items().size());
    }
    for (const docstore::FieldPtr& entry : calendar->Fields().Items()) {
        lstDTRands_->AddItem(CalendarEntryText(*entry));
    }
    calendarLoaded_ = true;
}

void Randomizer::CmdCalendarClick(int index) {
    // A calendar that was never loaded is not edited, and rndcalendar.xml is never replaced by it.
    if (!CalendarLoaded()) {
        return;
    }
    docstore::DocumentPtr calendar = Node("Calendar");
    if (index == 1) {
        const int selected = lstDTRands_->ListIndex();
        if (selected < 0) {
            return;
        }
        std::string name = lstDTRands_->List(selected);
        const size_t blank = name.find(' ');
        if (blank != std::string::npos) {
            name[blank] = '_';
            name = name.substr(0, name.find(' ', blank));
        }
        calendar->Fields().RemoveField(name);
        lstDTRands_->RemoveItem(selected);
    } else {
        if (lstDay_->ListIndex() < 0) {
            return;
        }
        // A time still being typed ("7") is entered as the bars hold it ("07").
        ScrollTimeChange(0);
        ScrollTimeChange(1);
        const std::string name = lstDay_->Text() + "_" + txtTime_[0]->Text() + ":" + txtTime_[1]->Text();
        if (!calendar->Fields().Field(name)->Name().empty()) {
            return;
        }
        const size_t count = calendar->Fields().Items().size();
        calendar->Fields().AddField(name, "", "", 3);
        if (calendar->Fields().Items().size() == count) {
            return;
        }
        docstore::FieldPtr entry = calendar->Fields().Items().back();
        entry->Parameters().AddParameter("Restart", cmbRstrt_->ListIndex() == 0 ? "Yes" : "No");
        lstDTRands_->AddItem(CalendarEntryText(*entry));
    }
    WriteRootXml(*calendar, CalendarPath());
}

void Randomizer::TmrCalendarTimer() {
    const platform::LocalTime now = links_.clock.Now();
    const int today = IsoWeekDay(now);
    const std::vector<std::string> entries = lstDTRands_->Items();
    for (const std::string& entry : entries) {
        // Entries are read back from the list texts; one without its three words is skipped.
        const std::vector<std::string_view> words = Words(entry);
        if (words.size() != 3) {
            continue;
        }
        const size_t colon = words[1].find(':');
        const size_t equals = words[2].find('=');
        if (colon == std::string_view::npos || equals == std::string_view::npos) {
            continue;
        }
        const int64_t hour = RoundHalfEven(LeadingNumber(words[1].substr(0, colon)));
        const int64_t minute = RoundHalfEven(LeadingNumber(words[1].substr(colon + 1)));
        const std::string_view restart = words[2].substr(equals + 1);
        if (DayNumber(words[0]) != today || hour != now.Hour || minute != now.Minute) {
            continue;
        }
        // The whole date and time to the minute: an entry runs once in its minute, and again a
        // week later.
        const std::string stored =
            links_.settings.ReadSetting("LastRandProcess", LocalDateTimeText(AddDays(now, -1000)));
        // The default lies 1000 days back, so a missing setting does not block a run; nor does a
        // stored text that cannot be parsed.
        const std::optional<platform::LocalTime> last = ParseLocalDateTime(stored);
        if (last && SameMinute(*last, now)) {
            return;
        }
        if (lstRnd_->ListCount() == 0) {
            links_.log.AddLogEntry("Randomize: Nothing to do!", kExtra);
        }
        RunRandomizer();
        if (restart == "Y") {
            links_.log.AddLogEntry("Randomize: Restarting Server", kExtra);
            links_.servers.RestartRunningComponents();
        }
        // Stores the time at which the tick began, not the end of the run, so a further tick in
        // the same minute finds it even after a slow run.
        links_.settings.WriteSetting("LastRandProcess", LocalDateTimeText(now));
    }
}

}  // namespace tamix
