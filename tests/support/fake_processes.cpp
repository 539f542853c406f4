#include "fake_processes.h"

#include <algorithm>
#include <filesystem>

#include "base/path_text.h"
#include "platform/system_names.h"

namespace tamix::testing {

uint32_t FakeProcesses::Add(const std::string& exeName, const std::string& exePath, bool hasWindow) {
    Process p;
    p.Pid = nextPid_++;
    p.ExeName = exeName;
    p.ExePath = exePath;
    p.HasWindow = hasWindow;
    p.Serial = nextSerial_++;
    Table.push_back(p);
    return p.Pid;
}

uint32_t FakeProcesses::AddAt(uint32_t pid, const std::string& exeName, const std::string& exePath) {
    const uint32_t added = Add(exeName, exePath);
    Find(added)->Pid = pid;
    return pid;
}

base::Waitable FakeProcesses::WatchEnd(uint32_t pid) {
    const Process* p = Find(pid);
    if (!WatchEnds || p == nullptr) {
        return {};
    }
    EndWatches[nextWatch_] = p->Serial;
    return base::Waitable(nextWatch_++);
}

std::optional<bool> FakeProcesses::HasEnded(base::Waitable end) {
    const auto watch = EndWatches.find(end.Fd());
    if (watch == EndWatches.end()) {
        return std::nullopt;
    }
    return std::none_of(Table.begin(), Table.end(),
                        [&](const Process& p) { return p.Serial == watch->second; });
}

void FakeProcesses::Crash(uint32_t pid) {
    std::erase_if(Table, [pid](const Process& p) { return p.Pid == pid; });
}

FakeProcesses::Process* FakeProcesses::Find(uint32_t pid) {
    auto it = std::find_if(Table.begin(), Table.end(), [pid](const Process& p) { return p.Pid == pid; });
    return it == Table.end() ? nullptr : &*it;
}

std::vector<uint32_t> FakeProcesses::PidsOf(const std::string& exeName) const {
    std::vector<uint32_t> pids;
    for (const auto& p : Table) {
        if (p.ExeName == exeName) {
            pids.push_back(p.Pid);
        }
    }
    return pids;
}

std::vector<platform::ProcessEntry> FakeProcesses::Snapshot() {
    ++SnapshotCount;
    std::vector<platform::ProcessEntry> entries;
    for (auto& p : Table) {
        platform::ProcessEntry entry;
        entry.Pid = p.Pid;
        entry.ExeName = p.ExeName;
        entry.ByThisLauncher = p.ByThisLauncher;
        if (p.EndingFor) {
            entry.Ending = true;
            --*p.EndingFor;
        } else {
            entry.ExePath = p.ExePath;
        }
        if (entry.ExePath.empty()) {
            entry.OwnerIsLauncherUser = p.OwnerIsLauncherUser;
            entry.WorkingDir = p.WorkingDir;
        }
        entries.push_back(std::move(entry));
    }
    std::erase_if(Table, [](const Process& p) { return p.EndingFor == 0; });
    return entries;
}

bool FakeProcesses::AskToEnd(uint32_t pid) {
    Terminated.push_back(pid);
    AskedToEnd.push_back(pid);
    Process* p = Find(pid);
    if (p && p->IgnoresAskToEnd) {
        p->ByThisLauncher = true;
        return true;
    }
    return End(pid);
}

bool FakeProcesses::Terminate(uint32_t pid) {
    Terminated.push_back(pid);
    HardKills.push_back(pid);
    return End(pid);
}

bool FakeProcesses::End(uint32_t pid) {
    Process* p = Find(pid);
    if (!p || p->Unkillable) {
        return false;
    }
    p->ByThisLauncher = true;
    if (p->EndsAfterKillIn) {
        if (!p->EndingFor) {
            p->EndingFor = *p->EndsAfterKillIn;
        }
        return true;
    }
    Crash(pid);
    return true;
}

platform::PriorityResult FakeProcesses::SetPriority(uint32_t pid, platform::PriorityLevel level) {
    PriorityCalls.emplace_back(pid, level);
    Process* p = Find(pid);
    if (p && !PriorityRefusal.empty() && level != p->Priority) {
        return {PriorityRefusal};
    }
    if (p) {
        p->Priority = level;
    }
    return {};
}

std::optional<platform::PriorityLevel> FakeProcesses::PriorityOf(uint32_t pid) {
    if (Process* p = Find(pid)) {
        return p->Priority;
    }
    return std::nullopt;
}

platform::SpawnResult FakeProcesses::Spawn(const std::string& path, const std::string& captureFile) {
    platform::SpawnResult result;
    if (auto failure = SpawnFailures.find(path); failure != SpawnFailures.end()) {
        result.Error = failure->second;
        Spawns.push_back({path, captureFile, 0});
        return result;
    }
    const auto slash = path.find_last_of("/" + std::string(1, platform::kPathSeparator));
    result.Pid = Add(slash == std::string::npos ? path : path.substr(slash + 1), path);
    Find(result.Pid)->ByThisLauncher = true;
    Spawns.push_back({path, captureFile, result.Pid});
    return result;
}

uint32_t FakeConsoleWindows::FindProcessWindow(uint32_t pid) {
    ++Lookups;
    const FakeProcesses::Process* p = processes_.Find(pid);
    return p && p->HasWindow ? WindowOf(pid) : 0;
}

bool FakeConsoleWindows::ShowWindow(uint32_t window, bool hide) {
    Shows.push_back({window, hide});
    const bool was = Visible.count(window) > 0;
    if (hide) {
        Visible.erase(window);
    } else {
        Visible.insert(window);
        const FakeProcesses::Process* p = processes_.Find(window - WindowOf(0));
        if (viewer_ && p && !p->ExePath.empty()) {
            viewer_->Show(window, p->ExePath + ".console.log",
                          base::TextOf(base::PathOf(p->ExePath).filename()));
        }
    }
    return was;
}

}  // namespace tamix::testing
