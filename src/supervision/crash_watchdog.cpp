#include "controls/check_box.h"
#include "controls/form.h"
#include "core/launcher_state.h"
#include "supervision/supervision.h"

namespace tamix {
namespace {

constexpr int kMapCrashMode = 1;  // optMode(1) "Map crash"
constexpr int kAnyCrashMode = 2;  // optMode(2) "Any crash"

}  // namespace

void Supervision::RestartAfterCrash(int i) {
    const int mode = upgrade_.UpdateMode();
    const bool upgradeAllowed = !state_.UpgradeStopping();
    if (i != kMap) {
        if (mode == kAnyCrashMode && upgradeAllowed) {
            if (upgrade_.RunUpgrade(i + 1) > 0) {
                Watcher(i).Restart();
            }
        } else {
            Watcher(i).Restart();
        }
        return;
    }
    if ((mode == kMapCrashMode || mode == kAnyCrashMode) && upgradeAllowed) {
        // Done, or under way: the upgrade starts the servers again itself.
        if (upgrade_.RunUpgrade(3) <= 0) {
            return;
        }
    }
    RestartAllWithMap();
    Watcher(kMap).Restart();
}

void Supervision::RestartAllWithMap() {
    if (fullAutokill_->Value() == 0) {
        return;
    }
    state_.AddLogEntry("Map Server Autokill: Closing Components...", Warning);
    for (int i : {kChar, kLogin}) {
        if (Record(i).ConsoleWindow != 0) {
            // The new one must not take over the old one while it saves.
            StopThen({i}, [this, i] { StartComponent(i); });
        }
    }
}

void Supervision::RestartRunningComponents() {
    if (Record(kLogin).ConsoleWindow != 0 || Record(kChar).ConsoleWindow != 0 ||
        Record(kMap).ConsoleWindow != 0) {
        state_.AddLogEntry("Restarting Server", Warning);
    }
    for (int i : {kLogin, kChar, kMap}) {
        if (Record(i).ConsoleWindow != 0) {
            StopThen({i}, [this, i] { StartComponent(i); });
        }
    }
}

}  // namespace tamix
