// RunUpgrade: checks the FROM files, stops the servers, backs up and replaces their executables,
// and starts again what it stopped.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cstdio>

#include "base/text.h"
#include "controls/check_box.h"
#include "controls/label.h"
#include "controls/option_button.h"
#include "controls/text_box.h"
#include "core/component.h"
#include "platform/clock.h"
#include "platform/system_names.h"
#include "upgrade/upgrade.h"

namespace tamix {

namespace {

constexpr const char* kDateSettings[3] = {"LDATE", "CDATE", "MDATE"};
constexpr const char* kStopping[3] = {"Stopping Login Server...", "Stopping Char Server...",
                                      "Stopping Map Server..."};
constexpr const char* kUpgrading[3] = {"Upgrading Login Server...", "Upgrading Char Server...",
                                       "Upgrading Map Server..."};
constexpr const char* kStarting[3] = {"Starting Login Server...", "Starting Char Server...",
                                      "Starting Map Server..."};
constexpr const char* kBackupFolder = "LBackup";
// Names tried for one executable's backup in one minute before the backup gives up.
constexpr int kMaxBackupNames = 1000;

std::string DateTimeText(const platform::LocalTime& t) {
    return base::DateTimeText(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
}

// YYYYMMDDHHNN
std::string BackupStamp(const platform::LocalTime& t) {
    char buffer[40];
    // Zero padding keeps every field at a fixed width, so the names sort by time: 5 March 2009,
    // 07:04 gives 200903050704.
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute);
    return buffer;
}

}  // namespace

// State of one RunUpgrade call. CheckSources fills from, times and changed, ReplaceExecutables
// fills restart, and FinalSteps acts on restart. A new one is made for each call, so nothing
// carries over from an earlier run.
struct Upgrade::Run {
    int trigger = 0;
    std::array<std::string, 3> from;
    std::array<bool, 3> changed{};
    std::array<bool, 3> restart{};
    // The FROM files' times as stored, replaced by the new ones where they changed.
    std::array<std::string, 3> times;
};

int Upgrade::RunUpgrade(int trigger, std::function<void(int result)> done) {
    auto report = [&done](int result) {
        if (done) {
            done(result);
        }
        return result;
    };
    if (underWay_) {
        Log("Upgrade Error: an upgrade is already waiting for the servers to stop", Error);
        return report(kUpgradeBusy);
    }
    auto run = std::make_shared<Run>();
    run->trigger = trigger;
    std::string failure;
    const int checked = CheckSources(*run, failure);
    if (checked == kUpgradeFailed) {
        Log("Upgrade Error: " + failure, Error);
        links_.servers.SetUpgradeStopping(false);
        FinalSteps(*run);
        return report(checked);
    }
    if (checked != kUpgradeDone) {
        return report(checked);  // nothing was touched
    }

    // The copy waits for the running servers to end; the loop goes on serving meanwhile.
    ServerControl& servers = links_.servers;
    servers.SetUpgradeStopping(true);
    std::vector<int> stopping;
    for (int i = 0; i < 3; ++i) {
        if (servers.ProcessId(i) > 0) {
            Log(kStopping[i], Info);
            stopping.push_back(i);
            run->restart[i] = true;
        }
        if (run->trigger == i + 1) {
            run->restart[i] = true;  // the crashed one comes back even though it is not running
        }
    }
    underWay_ = true;
    auto outcome = std::make_shared<int>(kUpgradeUnderWay);
    servers.StopThen(std::move(stopping), [this, run, outcome, done = std::move(done)] {
        underWay_ = false;
        links_.servers.SetUpgradeStopping(false);
        std::string failed;
        int result = kUpgradeDone;
        if (!ReplaceExecutables(*run, failed)) {
            Log("Upgrade Error: " + failed, Error);
            result = kUpgradeFailed;
        }
        FinalSteps(*run);
        *outcome = result;
        if (done) {
            done(result);
        }
    });
    return *outcome;
}

int Upgrade::CheckSources(Run& run, std::string& failure) {
    for (int i = 0; i < 3; ++i) {
        run.from[i] = nPath_[i]->Text();
    }
    if (run.from[0].empty() || run.from[1].empty() || run.from[2].empty()) {
        Log("Update Error: Please, select the right new components (login, char, map)", Error);
        return kSourceEmpty;
    }
    if (run.from[0] == run.from[1] || run.from[0] == run.from[2] || run.from[1] == run.from[2]) {
        Log("Update Error: Please select the right components.", Error);
        return kSourcesEqual;
    }
    for (int i = 0; i < 3; ++i) {
        if (!files_.FileExists(run.from[i])) {
            Log("Update Error: File missing: " + run.from[i], Error);
            return kLoginSourceMissing + i;
        }
    }
    // Everything that can be found out without stopping a server is, so that a bad FROM file or
    // backup folder stops nothing.
    std::string unusable;
    for (int i = 0; i < 3; ++i) {
        if (!files_.SourceUsable(run.from[i], unusable)) {
            Log("Update Error: " + unusable, Error);
            return kSourceUnusable;
        }
    }
    if (chk_Opts_[0]->Value() != 0 &&
        !files_.BackupFolderUsable(platform::JoinPath(links_.appFolder, kBackupFolder), links_.appFolder,
                                   unusable)) {
        Log("Update Error: " + unusable, Error);
        return kSourceUnusable;
    }
    for (int i = 0; i < 3; ++i) {
        run.times[i] = links_.settings.ReadSetting(kDateSettings[i], "");
    }
    for (int i = 0; i < 3; ++i) {
        std::string modified;
        if (!files_.LastModified(run.from[i], modified, failure)) {
            return kUpgradeFailed;
        }
        if (modified != run.times[i]) {
            run.changed[i] = true;
            run.times[i] = modified;
        }
    }
    if (!run.changed[0] && !run.changed[1] && !run.changed[2]) {
        return kNothingChanged;
    }
    Log("Upgrade in progress...", Warning);
    if (!(run.changed[0] && run.changed[1] && run.changed[2])) {
        if (chk_Opts_[1]->Value() != 0) {
            Log("Error, some server component have not changes! - Upgrade stopped", Error);
            return kNotAllChanged;
        }
        // The unchanged files are copied as well.
        Log("Warning, some server component have not changes!", Warning);
    }
    return kUpgradeDone;
}

bool Upgrade::ReplaceExecutables(Run& run, std::string& failure) {
    ServerControl& servers = links_.servers;
    std::array<std::string, 3> exe;
    for (int i = 0; i < 3; ++i) {
        exe[i] = servers.SelectedExe(i);
    }
    // A backup that fails ends the run here, before any executable is replaced.
    if (chk_Opts_[0]->Value() != 0) {
        const std::string folder = platform::JoinPath(links_.appFolder, kBackupFolder);
        if (!files_.FolderExists(folder)) {
            Log("Creating LBackup folder (first time)", Extra);
            if (!files_.CreateFolder(folder, failure)) {
                return false;
            }
        }
        const std::string stamp = BackupStamp(links_.clock.Now());
        for (int i = 0; i < 3; ++i) {
            if (!BackUp(folder, stamp, exe[i], failure)) {
                return false;
            }
        }
    }
    for (int i = 0; i < 3; ++i) {
        Log(kUpgrading[i], Extra);
        if (!files_.CopyReplacing(run.from[i], ExePath(exe[i]), failure)) {
            return false;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (!links_.settings.WriteSetting(kDateSettings[i], run.times[i])) {
            failure = std::string("cannot store the setting ") + kDateSettings[i];
            return false;
        }
    }
    Log("Upgrade complete!", Extra);
    if (!links_.settings.WriteSetting("LASTUPDATE", DateTimeText(links_.clock.Now()))) {
        failure = "cannot store the setting LASTUPDATE";
        return false;
    }
    return true;
}

bool Upgrade::BackUp(const std::string& folder, const std::string& stamp, const std::string& exe,
                     std::string& failure) {
    // Backups are never deleted, so a second run in the same minute must not write over the first:
    // the later one gets a number after the stamp.
    for (int n = 1; n <= kMaxBackupNames; ++n) {
        const std::string name = (n == 1 ? stamp : stamp + "-" + std::to_string(n)) + "_" + exe;
        const std::string path = platform::JoinPath(folder, name);
        if (files_.FileExists(path) || files_.FolderExists(path)) {
            continue;
        }
        Log("Saving " + exe + " as " + platform::JoinPath("", std::string(kBackupFolder) + "/" + name),
            Extra);
        bool taken = false;
        if (files_.CopyAsNew(ExePath(exe), path, taken, failure)) {
            return true;
        }
        if (!taken) {
            return false;
        }
        failure.clear();  // another copy got there first
    }
    failure = "no free backup name for " + exe + " in " + folder + " (" + stamp + "-" +
              std::to_string(kMaxBackupNames) + "_" + exe + " is taken as well)";
    return false;
}

void Upgrade::FinalSteps(const Run& run) {
    for (int i = 0; i < 3; ++i) {
        if (run.restart[i]) {
            Log(kStarting[i], Warning);
            links_.servers.StartComponent(i);
        }
    }
    // Mode 0, "Manual", is selected after a failed run as well as after a finished one.
    if (chk_Opts_[2]->Value() != 0) {
        SelectMode(0);
    }
    // Read back from the settings, so after a failed copy the label still shows the last upgrade
    // that was stored.
    oPath_[3]->Caption(links_.settings.ReadSetting("LASTUPDATE", "n/a"));
}

}  // namespace tamix
