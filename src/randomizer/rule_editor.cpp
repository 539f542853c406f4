#include <unordered_map>
#include <vector>

#include "controls/controls.h"
#include "core/conf_imports.h"
#include "core/number_text.h"
#include "docstore/docstore.h"
#include "platform/dialogs.h"
#include "randomizer/battle_lines.h"
#include "randomizer/randomizer.h"

namespace tamix {

namespace {

constexpr int kUpgradeTab = 2;
constexpr int kWarning = 1;
constexpr int kError = 2;
constexpr const char* kTitle = "Tamix Launcher";

// An empty result is read by CmdParamClick as no bound set.
std::string ParameterValue(const docstore::Field& field, std::string_view name) {
    return field.Parameters().Parameter(name)->Value();
}

// Sets a parameter, adding it when the field has none of that name.
void SetParameter(docstore::Field& field, std::string_view name, const std::string& value) {
    docstore::ParameterPtr parameter = field.Parameters().Parameter(name);
    if (parameter->Name().empty()) {
        field.Parameters().AddParameter(name, value);
    } else {
        parameter->Value(value);
    }
}

// EntryName takes this text apart again, so the name must come first and be followed by a colon:
// "foo:10 to 20" gives back "foo".
std::string RuleEntryText(const docstore::Field& rule) {
    return rule.Name() + ":" + ParameterValue(rule, "Min") + " to " + ParameterValue(rule, "Max");
}

std::string EntryName(const std::string& entry) {
    return entry.substr(0, entry.find(':'));
}

}  // namespace

void Randomizer::LoadRandomizerData() {
    if (Loaded()) {
        return;
    }
    const ConfChain chain = ReadConfChain(links_.appFolder, "conf/battle_athena.conf");
    if (!chain.FirstRead() || chain.files.front().bytes.empty()) {
        links_.log.AddLogEntry(BattlePath() + " file can't be loaded", kError);
        SelectTab(kUpgradeTab);
        return;
    }
    randomizerDoc_->Childs().AddChild("Battle_Athena");
    docstore::DocumentPtr battle = Node("Battle_Athena");
    // The parameters of the whole chain, in the order the map server reads them. A parameter that
    // a later file sets again (conf/import/ overriding conf/battle/) is offered once, with the value
    // the server ends up with; within one file every line is offered.
    std::unordered_map<std::string, std::pair<docstore::FieldPtr, size_t>> offered;
    for (const ConfLine& line : chain.lines) {
        const std::string_view content = chain.Content(line);
        std::optional<std::string> value = OfferedValue(content);
        if (!value) {
            continue;
        }
        const size_t first = LineName(content).find_first_not_of(" \t");
        if (first == std::string_view::npos) {
            continue;
        }
        const std::string name(
            LineName(content).substr(first, LineName(content).find_last_not_of(" \t") + 1 - first));
        auto known = offered.find(name);
        if (known != offered.end() && known->second.second != line.file) {
            known->second.first->Value(*value);
            known->second.second = line.file;
            continue;
        }
        // A name with inner blanks is refused (AddField then adds nothing).
        const size_t count = battle->Fields().Items().size();
        battle->Fields().AddField(name, *value, "", 3);
        if (battle->Fields().Items().size() > count) {
            offered[name] = {battle->Fields().Items().back(), line.file};
        }
    }

    randomizerDoc_->Childs().AddChild("Randomize");
    docstore::DocumentPtr rules = Node("Randomize");
    // A missing file leaves the rule set empty.
    const XmlRead read = ReadRootXml(RulesPath(), *rules);
    // Rules from the file pass the checks of the editor's own: a name the file can hold, whole bounds.
    std::vector<size_t> refused;
    for (size_t i = 0; i < rules->Fields().Items().size(); ++i) {
        const docstore::Field& rule = *rules->Fields().Items()[i];
        const char* reason = nullptr;
        if (!IsRuleName(rule.Name())) {
            reason = "its name holds more than letters, digits and _";
        } else if (!IsRuleBound(ParameterValue(rule, "Min")) || !IsRuleBound(ParameterValue(rule, "Max"))) {
            reason = "Min and Max must be whole numbers of at most 9 characters";
        }
        if (reason != nullptr) {
            links_.log.AddLogEntry("Randomizer Warning: the rule " + rule.Name() + " in " + RulesPath() +
                                       " was not loaded: " + reason,
                                   kWarning);
            refused.push_back(i);
        }
    }
    for (auto it = refused.rbegin(); it != refused.rend(); ++it) {
        rules->Fields().RemoveField(static_cast<int32_t>(*it));
    }
    if (read == XmlRead::Damaged || !refused.empty()) {
        const std::string why = read == XmlRead::Damaged ? "does not parse whole"
                                                         : "holds " + std::to_string(refused.size()) +
                                                               " rule(s) that were not loaded";
        SetAside(RulesPath(), why, rules->Fields().Items().size());
    }
    for (const docstore::FieldPtr& rule : rules->Fields().Items()) {
        docstore::FieldPtr field = battle->Fields().Field(rule->Name());
        if (!field->Name().empty()) {
            field->Parameters().AddParameter("Min", ParameterValue(*rule, "Min"));
            field->Parameters().AddParameter("Max", ParameterValue(*rule, "Max"));
        }
    }
    FillRuleList();
    for (const docstore::FieldPtr& field : battle->Fields().Items()) {
        cmdParam_->AddItem(field->Name());
    }
    if (cmdParam_->ListCount() > 0) {
        cmdParam_->ListIndex(0);
    }
    LoadCalendar();
}

// Keeps list positions equal to rule positions, which removal in RAddClick depends on.
void Randomizer::FillRuleList() {
    lstRnd_->Clear();
    for (const docstore::FieldPtr& rule : Node("Randomize")->Fields().Items()) {
        lstRnd_->AddItem(RuleEntryText(*rule));
    }
}

void Randomizer::SelectRuleInList(const std::string& name) {
    // While this is set LstRndClick returns at once, so a selection made by code does not change
    // the chosen parameter or the bound boxes. The loop leaves by break, not return, so that the
    // flag is cleared afterwards.
    SelectingRule = true;
    for (int i = 0; i < lstRnd_->ListCount(); ++i) {
        if (EntryName(lstRnd_->List(i)) == name) {
            lstRnd_->ListIndex(i);
            break;
        }
    }
    SelectingRule = false;
}

void Randomizer::CmdParamClick() {
    if (cmdParam_->ListIndex() < 0) {
        return;
    }
    docstore::FieldPtr field = Node("Battle_Athena")->Fields().Field(cmdParam_->Text());
    const std::string min = ParameterValue(*field, "Min");
    const std::string max = ParameterValue(*field, "Max");
    // A parameter without bounds shows its configured value in both boxes as a starting point.
    rIni_->Text(min.empty() ? field->Value() : min);
    rEnd_->Text(max.empty() ? field->Value() : max);
}

void Randomizer::LstRndClick() {
    if (SelectingRule || lstRnd_->ListIndex() < 0) {
        return;
    }
    const int item = cmdParam_->FindItem(EntryName(lstRnd_->Text()));
    // The rule's parameter is not in the loaded configuration, so there is nothing to show.
    if (item < 0) {
        return;
    }
    if (item == cmdParam_->ListIndex()) {
        CmdParamClick();  // the same parameter: its bounds are shown again
    } else {
        cmdParam_->ListIndex(item);
    }
}

void Randomizer::Message(const std::string& text) {
    links_.dialogs.MsgBox(text, platform::MsgIcon::Exclamation, platform::MsgButtons::Ok, 0, kTitle);
}

void Randomizer::RAddClick(int index) {
    // Without a loaded configuration there is nothing to edit, and randomize.xml is never replaced.
    if (!Loaded()) {
        return;
    }
    if (index == 0) {
        if (cmdParam_->ListIndex() < 0) {
            return;
        }
        if (!IsNumericText(rIni_->Text()) || !IsNumericText(rEnd_->Text())) {
            Message("Please, use numeric values!");
            return;
        }
        if (!IsRuleName(cmdParam_->Text())) {
            Message("Only a parameter named with letters, digits and _ can have a rule!");
            return;
        }
        const double low = LeadingNumber(rIni_->Text());
        const double high = LeadingNumber(rEnd_->Text());
        if (RoundHalfEven(low) == RoundHalfEven(high)) {
            Message("Please, enter different values!");
            return;
        }
        // A rule is kept as typed, so one upside down would stay so in randomize.xml.
        if (RoundHalfEven(low) > RoundHalfEven(high)) {
            Message("Please, enter a Min value lower than the Max value!");
            return;
        }
        const std::string name = cmdParam_->Text();
        docstore::FieldPtr field = Node("Battle_Athena")->Fields().Field(name);
        if (!field->Name().empty()) {
            SetParameter(*field, "Max", NumberText(high));
            SetParameter(*field, "Min", NumberText(low));
        }
        docstore::Fields& rules = Node("Randomize")->Fields();
        docstore::FieldPtr rule = rules.Field(name);
        if (!rule->Name().empty()) {
            SetParameter(*rule, "Min", rIni_->Text());
            SetParameter(*rule, "Max", rEnd_->Text());
        } else if (const size_t count = rules.Items().size();
                   rules.AddField(name, "", "", 3), rules.Items().size() > count) {
            docstore::FieldPtr added = rules.Items().back();
            added->Parameters().AddParameter("Min", rIni_->Text());
            added->Parameters().AddParameter("Max", rEnd_->Text());
        }
    } else {
        const int selected = lstRnd_->ListIndex();
        if (selected < 0) {
            return;
        }
        // By position: the list shows the rules in their order.
        Node("Randomize")->Fields().RemoveField(selected);
    }
    CommonEnd();
}

void Randomizer::CommonEnd() {
    FillRuleList();
    SelectRuleInList(Node("Battle_Athena")->Fields().Field(cmdParam_->Text())->Name());
    WriteRootXml(*Node("Randomize"), RulesPath());
}

void Randomizer::BoundGotFocus(controls::TextBox& box) {
    // Selects the whole text, so that typing replaces the old bound.
    box.SelStart(0);
    box.SelLength(static_cast<int>(box.Text().size()));
}

// Setting key to 0 discards the keystroke. A minus is accepted only with the caret at the start
// and none in the text yet, so "12" can become "-12" but not "1-2".
void Randomizer::BoundKeyPress(controls::TextBox& box, int& key) {
    if (key == controls::kKeyBackspace) {
        return;
    }
    if (key == '-') {
        if (box.Text().find('-') != std::string::npos || box.SelStart() != 0) {
            key = 0;
        }
        return;
    }
    if (key < '0' || key > '9') {
        key = 0;
    }
}

void Randomizer::BoundLostFocus(controls::TextBox& box) {
    // The caret is read before the text is replaced, which may move it. For zero it goes behind
    // the single digit "0".
    const int caret = box.SelStart();
    const double number = LeadingNumber(box.Text());
    box.Text(NumberText(number));
    box.SelStart(number == 0 ? 1 : caret);
}

}  // namespace tamix
