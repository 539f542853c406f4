#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/text.h"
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

    // A file is written only when its bytes change: an unchanged one keeps its time and its inode.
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
        if (!edit.Changed(file)) {
            continue;
        }
        const std::string text = edit.FileText(file);
        if (text == chain.files[file].bytes) {
            ++result.filesKept;
            continue;
        }
        if (!ReplaceBattleFile(targets[file].path, text)) {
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
        // One draw per rule: the servers read the chain in order and keep a parameter's last line, so
        // the file beside the override (conf/import/) gets the same value.
        std::optional<int32_t> value;
        std::vector<std::string> changedFiles;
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
            if (!value) {
                if (bounds->low == bounds->high) {
                    value = bounds->low;
                    links_.log.AddLogEntry(
                        "> " + name + range + std::to_string(bounds->high) + " - Nothing to calc", kExtra);
                } else {
                    value = DrawValue(*bounds, links_.random.Next());
                    links_.log.AddLogEntry("> " + name + range + std::to_string(*value), kExtra);
                }
            }
            edit.Replace(index, name + ": " + std::to_string(*value));
            changedFiles.push_back(chain.files[file].fullPath);
            ++result.linesChanged;
        }
        if (value && found->second.size() > 1) {
            LogLinesOfRule(chain, edit, name, found->second, changedFiles);
        }
    }
}

// Where a parameter stands on several lines: the files that got the value, and the one the servers
// use, the last line of the chain (a line left alone there keeps its own value in effect).
void Randomizer::LogLinesOfRule(const ConfChain& chain, const BattleEdit& edit, const std::string& name,
                                const std::vector<size_t>& lines,
                                const std::vector<std::string>& changedFiles) {
    std::string files;
    for (const std::string& path : changedFiles) {
        files += (files.empty() ? "" : ", ") + path;
    }
    const size_t last = lines.back();
    const std::string content = edit.Content(last);
    std::string_view effective = std::string_view(content).substr(content.find(':') + 1);
    effective = effective.substr(0, effective.find("//"));
    effective = base::Trim(effective);
    links_.log.AddLogEntry("> " + name + " set in " + files + "; in effect: " + std::string(effective) +
                               " (" + chain.files[chain.lines[last].file].fullPath + ")",
                           kExtra);
}

}  // namespace tamix
