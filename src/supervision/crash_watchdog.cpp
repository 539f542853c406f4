#include "controls/check_box.h"
#include "controls/form.h"
#include "controls/label.h"
#include "controls/timer.h"
#include "core/principal.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "supervision/component_texts.h"
#include "supervision/supervision.h"
#include "upgrade/upgrade.h"

namespace tamix {
namespace {

constexpr int kMapCrashMode = 1;  // optMode(1) "Map crash"
constexpr int kAnyCrashMode = 2;  // optMode(2) "Any crash"

}  // namespace

void Supervision::CrashTick(int i) {
    principal_.Platform().processes->Reap();
    auto& component = principal_.Components[i];
    component.ConsoleWindow = FindProcessWindow(component.ProcessId);
    if (component.ConsoleWindow != 0) {
        return;
    }

    const auto& texts = kComponentTexts[i];
    component.Status = ComponentStatus::Alarm;
    timers_[i].countdown->Enabled(false);
    timers_[i].probe->Enabled(false);
    KillProcessesByName(ExeText(i));
    principal_.Form().Get<controls::Label>("lblErr").Caption(texts.errPrefix + NowText());
    principal_.AddLogEntry(texts.crashed, Error);
    component.ProcessId = 0;

    const bool upgradeAllowed = !principal_.UpgradeStopping;
    if (i != kMap) {
        if (UpgradeTriggerSelected(kAnyCrashMode) && upgradeAllowed) {
            if (principal_.upgrade().RunUpgrade(i + 1) > 0) {
                StartComponent(i);
            }
        } else {
            StartComponent(i);
        }
        return;
    }
    if ((UpgradeTriggerSelected(kMapCrashMode) || UpgradeTriggerSelected(kAnyCrashMode)) && upgradeAllowed) {
        if (principal_.upgrade().RunUpgrade(3) == 0) {
            return;
        }
    }
    RestartAllWithMap();
    StartComponent(kMap);
}

void Supervision::RestartAllWithMap() {
    if (principal_.Form().Get<controls::CheckBox>("chkAK", 3).Value() == 0) {
        return;
    }
    principal_.AddLogEntry("Map Server Autokill: Closing Components...", Warning);
    for (int i : {kChar, kLogin}) {
        if (principal_.Components[i].ConsoleWindow != 0) {
            StopComponent(i);
            StartComponent(i);
        }
    }
}

void Supervision::RestartRunningComponents() {
    auto& components = principal_.Components;
    if (components[kLogin].ConsoleWindow != 0 || components[kChar].ConsoleWindow != 0 ||
        components[kMap].ConsoleWindow != 0) {
        principal_.AddLogEntry("Restarting Server", Warning);
    }
    for (int i : {kLogin, kChar, kMap}) {
        if (components[i].ConsoleWindow != 0) {
            StopComponent(i);
            StartComponent(i);
        }
    }
}

}  // namespace tamix
