#include "controls/form.h"
#include "controls/list_controls.h"
#include "core/launcher_state.h"
#include "core/server_descriptor.h"
#include "platform/console_windows.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "supervision/supervision.h"

namespace tamix {

// With several matching processes the first in the order of RootEntries wins; the others are left
// alone here.
uint32_t Supervision::FindProcessId(std::string_view exeName) {
    if (exeName.empty()) {
        return 0;
    }
    for (const auto& entry : RootEntries({&exeName, 1})) {
        if (IsOurs(entry)) {
            return entry.Pid;
        }
    }
    return 0;
}

bool Supervision::IsOurs(const platform::ProcessEntry& entry) const {
    return !entry.Ending && !IsLauncher(entry);
}

// The launcher's own executable is in the root and can be picked for a server; it must never take
// itself over or kill itself.
bool Supervision::IsLauncher(const platform::ProcessEntry& entry) const {
    // The check for 0 keeps an entry without an ID from ever counting as the launcher.
    return entry.Pid != 0 && entry.Pid == state_.Services().processes.OwnPid();
}

uint32_t Supervision::ProcessLeftToEnd(std::string_view exeName) {
    if (exeName.empty()) {
        return 0;
    }
    // An ending process of this root still holds its ports for a moment.
    for (const auto& entry : RootEntries({&exeName, 1})) {
        // IsOurs would be the wrong filter here: it skips ending processes, and a stop would then
        // report success too early.
        if (!IsLauncher(entry)) {
            return entry.Pid;
        }
    }
    return 0;
}

// Answers for several servers with one RootEntries call. The result has the size and order of
// exeNames, with 0 where a name is empty or has no process, so callers can index both alike.
std::vector<uint32_t> Supervision::FindProcessIds(const std::vector<std::string>& exeNames) {
    std::vector<uint32_t> pids(exeNames.size(), 0);
    std::vector<std::string_view> wanted;
    for (const std::string& name : exeNames) {
        if (!name.empty()) {
            wanted.push_back(name);
        }
    }
    if (wanted.empty()) {
        return pids;
    }
    const auto entries = RootEntries(wanted);
    for (size_t i = 0; i < exeNames.size(); ++i) {
        for (const auto& entry : entries) {
            // The entries of the wanted names come mixed in one list, so each has to be matched to
            // its name again.
            if (!exeNames[i].empty() && platform::SameExeName(entry.ExeName, exeNames[i]) && IsOurs(entry)) {
                pids[i] = entry.Pid;
                break;
            }
        }
    }
    return pids;
}

std::vector<uint32_t> Supervision::KillProcessesByName(std::string_view exeName) {
    std::vector<uint32_t> killed;
    if (exeName.empty()) {
        return killed;
    }
    auto& processes = state_.Services().processes;
    for (const auto& entry : RootEntries({&exeName, 1})) {
        if (IsOurs(entry)) {
            processes.Terminate(entry.Pid);
            killed.push_back(entry.Pid);
        }
    }
    return killed;
}

// Returns without waiting for the processes; ServerWatcher polls for their end afterwards.
void Supervision::AskProcessesToEnd(std::string_view exeName) {
    if (exeName.empty()) {
        return;
    }
    auto& processes = state_.Services().processes;
    for (const auto& entry : RootEntries({&exeName, 1})) {
        if (IsOurs(entry)) {
            processes.AskToEnd(entry.Pid);
        }
    }
}

uint32_t Supervision::FindProcessWindow(uint32_t pid) {
    return state_.Services().consoles.FindProcessWindow(pid);
}

platform::PriorityResult Supervision::SetPriority(uint32_t pid, uint32_t priorityClass) {
    if (auto level = PriorityLevelOf(priorityClass)) {
        return state_.Services().processes.SetPriority(pid, *level);
    }
    return {};
}

void Supervision::SetServerPriority(int i, uint32_t pid, int listIndex) {
    const platform::PriorityResult result = SetPriority(pid, PriorityClassOf(listIndex));
    if (result.Error.empty()) {
        return;
    }
    // Otherwise the log and the list name a priority the server does not have.
    const controls::ComboBox& prior = *controls_[i].prior;
    const std::string running = RunningPriorityText(i);
    state_.AddLogEntry(std::string(kServers[i].serverName) + " could not be given " + prior.List(listIndex) +
                           " priority: " + result.Error +
                           (running.empty() ? std::string() : "; it runs at " + running + " priority"),
                       Warning);
}

std::string Supervision::RunningPriorityText(int i) {
    const uint32_t pid = Record(i).ProcessId;
    if (pid == 0) {
        return {};
    }
    const auto level = state_.Services().processes.PriorityOf(pid);
    if (!level) {
        return {};
    }
    const controls::ComboBox& prior = *controls_[i].prior;
    for (int index = 0; index < prior.ListCount(); ++index) {
        if (PriorityLevelOf(PriorityClassOf(index)) == level) {
            return prior.List(index);
        }
    }
    return {};
}

// Accepts the five values PriorityClassOf produces; keep the two switches in step.
std::optional<platform::PriorityLevel> Supervision::PriorityLevelOf(uint32_t priorityClass) {
    switch (priorityClass) {
        case 0x40:
            return platform::PriorityLevel::Idle;
        case 0x4000:
            return platform::PriorityLevel::BelowNormal;
        case 0x20:
            return platform::PriorityLevel::Normal;
        case 0x8000:
            return platform::PriorityLevel::AboveNormal;
        case 0x80:
            return platform::PriorityLevel::High;
        default:
            return std::nullopt;
    }
}

// The indexes follow the order of the entries in the priority box, so reordering that list means
// changing this switch.
uint32_t Supervision::PriorityClassOf(int listIndex) {
    switch (listIndex) {
        case 0:
            return 0x40;  // idle
        case 1:
            return 0x4000;  // below normal
        case 2:
            return 0x20;  // normal
        case 3:
            return 0x8000;  // above normal
        case 4:
            return 0x80;  // high
        default:
            return 0;
    }
}

bool Supervision::ShowComponentWindow(uint32_t window, bool hide) {
    if (window == 0) {
        return false;
    }
    return state_.Services().consoles.ShowWindow(window, hide);
}

void Supervision::PriorClick(int i) {
    const uint32_t pid = Record(i).ProcessId;
    if (pid == 0) {
        return;
    }
    controls::ComboBox& prior = *controls_[i].prior;
    const ServerDescriptor& texts = kServers[i];
    state_.AddLogEntry(texts.priorityLine + prior.Text() + texts.priorityEnd, Warning);
    SetServerPriority(i, pid, prior.ListIndex());  // a refusal is told after the line it corrects
}

void Supervision::ShowWinClick(int i) {
    const int16_t shown = Watcher(i).ToggleWindowShown();
    ShowComponentWindow(Record(i).ConsoleWindow, shown == 0);
}

}  // namespace tamix
