#include <string>
#include <unordered_map>

#include "core/conf_imports.h"
#include "docstore/docstore.h"
#include "randomizer/battle_file_writer.h"
#include "randomizer/battle_lines.h"
#include "randomizer/random_source.h"
#include "randomizer/randomizer.h"
#include "randomizer/root_files.h"

namespace tamix {

namespace {

constexpr int kUpgradeTab = 2;
constexpr int kWarning = 1;
constexpr int kError = 2;
constexpr int kExtra = 3;

}  // namespace

void Randomizer::RunRandomizer() {
    Run();
}

Randomizer::RunResult Randomizer::Run() {
    RunResult result;
    docstore::DocumentPtr rules = Node("Randomize");
    if (rules->Fields().Count() == 0) {
        links_.log.AddLogEntry("Randomizer Information: Nothing to do!", kExtra);
        return result;
    }
    const ConfChain chain = ReadConfChain(links_.appFolder, "conf/battle_athena.conf");
    if (!chain.FirstRead() || chain.files.front().bytes.empty()) {
        links_.log.AddLogEntry("Randomizer Error: " + BattlePath() + " file can't be loaded", kError);
        SelectTab(kUpgradeTab);
        result.outcome = RunOutcome::ReadFailed;
        result.failedPath = BattlePath();
        return result;
    }
    links_.log.AddLogEntry("Starting Randomizer - Updating battle_athena.conf", kExtra);
    const platform::LocalTime now = links_.clock.Now();
    links_.random.Seed(static_cast<uint64_t>(links_.clock.TickMs()) * 1000003u ^
                       (static_cast<uint64_t>(now.Year) << 40 | static_cast<uint64_t>(now.Month) << 32 |
                        static_cast<uint64_t>(now.Day) << 24 | static_cast<uint64_t>(now.Hour) << 16 |
                        static_cast<uint64_t>(now.Minute) << 8 | static_cast<uint64_t>(now.Second)));

    // The servers read imports from anywhere; a run rewrites only regular files inside the root.
    std::vector<RootWrite> targets;
    for (const ConfFile& file : chain.files) {
        targets.push_back(CheckRootWrite(links_.appFolder, file.fullPath));
    }
    std::vector<bool> ruled(chain.files.size(), false);
    BattleEdit edit(chain);
    ApplyRules(chain, targets, edit, ruled, result);

    // The first file is written back even when nothing in it changed; the imported ones only then.
    for (size_t file = 0; file < chain.files.size(); ++file) {
        if (file != 0 && !edit.Changed(file) && !ruled[file]) {
            continue;
        }
        const std::string& path = chain.files[file].fullPath;
        if (!targets[file].refusal.empty()) {
            links_.log.AddLogEntry("Randomizer Warning: " + path + " was left alone: " +
                                       targets[file].refusal + "; it is read but never rewritten",
                                   kWarning);
            continue;
        }
        if (file != 0 && !edit.Changed(file)) {
            continue;
        }
        if (!ReplaceBattleFile(targets[file].path, edit.FileText(file))) {
            links_.log.AddLogEntry("Can't write " + path + " file.", kError);
            result.outcome = RunOutcome::WriteFailed;
            result.failedPath = path;
            continue;
        }
        ++result.filesWritten;
    }
    if (result.outcome != RunOutcome::WriteFailed) {
        result.outcome = RunOutcome::Done;
        links_.log.AddLogEntry(
            "Randomize was succesfull, " + std::to_string(rules->Fields().Count()) + " change(s)", kExtra);
    }
    return result;
}

void Randomizer::ApplyRules(const ConfChain& chain, const std::vector<RootWrite>& targets, BattleEdit& edit,
                            std::vector<bool>& ruled, RunResult& result) {
    // Candidate lines by their exact name, in reading order: each rule finds its lines at once.
    std::unordered_map<std::string_view, std::vector<size_t>> byName;
    for (size_t i = 0; i < chain.lines.size(); ++i) {
        const std::string_view content = chain.Content(chain.lines[i]);
        if (IsRuleCandidate(content)) {
            byName[LineName(content)].push_back(i);
        }
    }
    for (const docstore::FieldPtr& rule : Node("Randomize")->Fields().Items()) {
        const std::string name = rule->Name();
        const std::optional<RuleBounds> bounds = BoundsOf(rule->Parameters().Parameter("Min")->Value(),
                                                          rule->Parameters().Parameter("Max")->Value());
        if (!bounds) {
            links_.log.AddLogEntry(
                "Randomizer Error: the bounds of " + name + " do not fit in 32 bits; the rule was skipped",
                kError);
            continue;
        }
        auto found = byName.find(name);
        if (found == byName.end()) {
            continue;
        }
        const std::string range =
            " (" + std::to_string(bounds->low) + "~" + std::to_string(bounds->high) + "): ";
        for (size_t index : found->second) {
            const size_t file = chain.lines[index].file;
            if (!targets[file].refusal.empty()) {
                ruled[file] = true;  // said once for the file
                continue;
            }
            if (!HasWholeValue(chain.Content(chain.lines[index]))) {
                links_.log.AddLogEntry("Randomizer Warning: " + name + " in " + chain.files[file].fullPath +
                                           " is not a whole number; the line was left alone",
                                       kWarning);
                continue;
            }
            if (bounds->low == bounds->high) {
                edit.Replace(index, name + ": " + std::to_string(bounds->low));
                links_.log.AddLogEntry(
                    "> " + name + range + std::to_string(bounds->high) + " - Nothing to calc", kExtra);
            } else {
                const int32_t value = DrawValue(*bounds, links_.random.Next());
                edit.Replace(index, name + ": " + std::to_string(value));
                links_.log.AddLogEntry("> " + name + range + std::to_string(value), kExtra);
            }
            ++result.linesChanged;
        }
    }
}

}  // namespace tamix
