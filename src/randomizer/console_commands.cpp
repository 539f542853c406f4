#include <cctype>
#include <sstream>

#include "controls/controls.h"
#include "core/number_text.h"
#include "docstore/docstore.h"
#include "randomizer/battle_lines.h"
#include "randomizer/randomizer.h"

namespace tamix {

namespace {

constexpr const char* kNotLoaded = "the battle configuration was not loaded at start-up; nothing to edit";

std::vector<std::string> SplitWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// "7:05" or "07:05" -> hour and minute.
bool ParseTime(const std::string& text, int& hour, int& minute) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    const std::optional<int32_t> h = ParseInt32(text.substr(0, colon));
    const std::optional<int32_t> m = ParseInt32(text.substr(colon + 1));
    if (colon == 0 || colon > 2 || text.size() - colon - 1 != 2 || !h || !m || *h < 0 || *h > 23 || *m < 0 ||
        *m > 59) {
        return false;
    }
    hour = *h;
    minute = *m;
    return true;
}

}  // namespace

bool Randomizer::ConsoleCommand(const std::string& line, std::string& answer, bool* refused) {
    const std::vector<std::string> words = SplitWords(line);
    if (words.empty()) {
        return false;
    }
    bool ignored = false;
    bool& refusal = refused != nullptr ? *refused : ignored;
    refusal = false;
    const std::string& command = words[0];
    saveRefusal_.clear();  // set again by a save this command makes
    if (command == "randomize" && words.size() == 1) {
        const RunResult result = Run();
        SelectTab(0);
        switch (result.outcome) {
            case RunOutcome::NothingToDo:
                answer = "nothing to do: there are no rules";
                break;
            case RunOutcome::ReadFailed:
                answer = "not randomized: " + result.failedPath + " can't be loaded";
                break;
            case RunOutcome::WriteFailed:
                answer = "not randomized: can't write " + result.failedPath;
                break;
            case RunOutcome::Done:
                answer = "randomized: " + std::to_string(result.linesChanged) + " line(s) changed in " +
                         std::to_string(result.filesWritten) + " file(s) written";
                break;
        }
        return true;
    }
    if (command == "rules" && words.size() == 1) {
        answer = RulesAnswer();
        return true;
    }
    if (command == "rule") {
        answer = RuleCommand(words, refusal);
        return true;
    }
    if (command == "unrule") {
        answer = UnruleCommand(words, refusal);
        return true;
    }
    if (command == "calendar") {
        answer = words.size() == 1 ? CalendarAnswer() : CalendarCommand(words, refusal);
        return true;
    }
    return false;
}

std::string Randomizer::RulesAnswer() const {
    if (lstRnd_->ListCount() == 0) {
        return Loaded() ? "no rules" : std::string("no rules; ") + kNotLoaded;
    }
    std::string text = std::to_string(lstRnd_->ListCount()) + " rule(s): ";
    for (int i = 0; i < lstRnd_->ListCount(); ++i) {
        text += (i > 0 ? ", " : "") + lstRnd_->List(i);
    }
    return text;
}

std::string Randomizer::RuleCommand(const std::vector<std::string>& words, bool& refused) {
    // Every answer but the last is a refusal.
    refused = true;
    if (words.size() != 4) {
        return "usage: rule NAME MIN MAX";
    }
    if (!Loaded()) {
        return kNotLoaded;
    }
    const std::string& name = words[1];
    if (!IsRuleName(name)) {
        return "not changed: a rule name holds only letters, digits and _";
    }
    const int item = cmdParam_->FindItem(name);
    if (item < 0) {
        return "no parameter " + name + " in the battle configuration";
    }
    if (!IsRuleBound(words[2]) || !IsRuleBound(words[3])) {
        return "MIN and MAX must be whole numbers of at most 9 characters";
    }
    const std::string min = NumberText(LeadingNumber(words[2]));
    const std::string max = NumberText(LeadingNumber(words[3]));
    if (min == max) {
        return "not changed: MIN and MAX must be different";
    }
    if (LeadingNumber(words[2]) > LeadingNumber(words[3])) {
        return "not changed: MIN must be lower than MAX";
    }
    cmdParam_->ListIndex(item);
    rIni_->Text(min);
    rEnd_->Text(max);
    RAddClick(0);
    refused = !saveRefusal_.empty();
    return Saved("rule " + name + ":" + min + " to " + max);
}

std::string Randomizer::UnruleCommand(const std::vector<std::string>& words, bool& refused) {
    refused = true;
    if (words.size() != 2) {
        return "usage: unrule NAME";
    }
    if (!Loaded()) {
        return kNotLoaded;
    }
    for (int i = 0; i < lstRnd_->ListCount(); ++i) {
        const std::string& entry = lstRnd_->List(i);
        if (entry.substr(0, entry.find(':')) == words[1]) {
            SelectingRule = true;  // selected by us, not a click on the list
            lstRnd_->ListIndex(i);
            SelectingRule = false;
            RAddClick(1);
            refused = !saveRefusal_.empty();
            return Saved("removed the rule " + words[1]);
        }
    }
    return "no rule " + words[1];
}

std::string Randomizer::CalendarAnswer() const {
    if (lstDTRands_->ListCount() == 0) {
        return CalendarLoaded() ? "the calendar is empty"
                                : std::string("the calendar is empty; ") + kNotLoaded;
    }
    std::string text = std::to_string(lstDTRands_->ListCount()) + " calendar entr" +
                       (lstDTRands_->ListCount() == 1 ? "y: " : "ies: ");
    for (int i = 0; i < lstDTRands_->ListCount(); ++i) {
        text += (i > 0 ? ", " : "") + lstDTRands_->List(i);
    }
    return text;
}

std::string Randomizer::CalendarCommand(const std::vector<std::string>& words, bool& refused) {
    refused = true;
    const std::string action = words[1];
    const bool add = action == "add" && words.size() == 5;
    const bool remove = action == "remove" && words.size() == 4;
    if (!add && !remove) {
        return "usage: calendar | calendar add DAY HH:MM yes|no | calendar remove DAY HH:MM";
    }
    if (!CalendarLoaded()) {
        return kNotLoaded;
    }
    int day = -1;
    for (int i = 0; i < lstDay_->ListCount(); ++i) {
        if (Lower(lstDay_->List(i)) == Lower(words[2])) {
            day = i;
        }
    }
    int hour = 0, minute = 0;
    if (day < 0 || !ParseTime(words[3], hour, minute)) {
        return "DAY must be one of Mon Tue Wed Thu Fri Sat Sun and the time HH:MM (00:00 to 23:59)";
    }
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d", hour, minute);
    const std::string when = lstDay_->List(day) + " " + time;
    if (remove) {
        for (int i = 0; i < lstDTRands_->ListCount(); ++i) {
            if (lstDTRands_->List(i).rfind(when + " ", 0) == 0) {
                lstDTRands_->ListIndex(i);
                CmdCalendarClick(1);
                refused = !saveRefusal_.empty();
                return Saved("removed " + when + " from the calendar");
            }
        }
        return "no calendar entry " + when;
    }
    const std::string restart = Lower(words[4]);
    if (restart != "yes" && restart != "no") {
        return "the restart flag must be yes or no";
    }
    const int count = lstDTRands_->ListCount();
    lstDay_->ListIndex(day);
    scrollTime_[0]->Value(hour);
    scrollTime_[1]->Value(minute);
    ScrollTimeChange(0);  // the boxes follow even when a bar already stood there
    ScrollTimeChange(1);
    cmbRstrt_->ListIndex(restart == "yes" ? 0 : 1);
    CmdCalendarClick(0);
    if (lstDTRands_->ListCount() == count) {
        return when + " is already in the calendar";
    }
    refused = !saveRefusal_.empty();
    return Saved("added " + lstDTRands_->List(lstDTRands_->ListCount() - 1));
}

}  // namespace tamix
