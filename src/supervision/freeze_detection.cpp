/*
 * Detects a server that has stopped accepting connections and kills its process after a timeout.
 * Three timers per component hand over to each other: the delay timer postpones the first probe,
 * the probe timer repeats it while the server answers, and the countdown timer takes over once a
 * probe fails. Recovery during the countdown gives control back to the probe timer.
 */
#include "controls/check_box.h"
#include "controls/form.h"
#include "controls/label.h"
#include "controls/timer.h"
#include "core/principal.h"
#include "supervision/component_texts.h"
#include "supervision/supervision.h"

namespace tamix {

void Supervision::DelayTick(int i) {
    controls::Timer& delay = *timers_[i].delay;
    if (!delay.Enabled()) {
        // A process just started: the first probe waits for the delay.
        delay.Enabled(true);
        return;
    }
    delay.Enabled(false);
    ProbeTick(i);
    principal_.AddLogEntry(kComponentTexts[i].listening, Info);
    principal_.Components[i].Status = ComponentStatus::Running;
}

void Supervision::ProbeTick(int i) {
    // With the box cleared the timers are left as they are and no connection is made.
    if (principal_.Form().Get<controls::CheckBox>("chkAK", i).Value() == 0) {
        return;
    }
    controls::Timer& probe = *timers_[i].probe;
    if (probe.Enabled()) {
        probe.Enabled(false);
    }
    auto& component = principal_.Components[i];
    if (ProbePort(component.Host, component.Port)) {
        component.Status = ComponentStatus::Running;
        // The timer is armed again only after success, so probe and countdown do not run side by
        // side.
        probe.Enabled(true);
        component.FreezeStart = 0;
        return;
    }
    principal_.AddLogEntry(kComponentTexts[i].freeze, Warning);
    component.Status = ComponentStatus::Alarm;
    component.FreezeStart = NowSeconds();
    // Called directly, so a second probe follows the failed one at once, before any countdown
    // interval.
    CountdownTick(i);
}

void Supervision::CountdownTick(int i) {
    controls::Timer& countdown = *timers_[i].countdown;
    if (countdown.Enabled()) {
        countdown.Enabled(false);
    }
    auto& component = principal_.Components[i];
    const auto& texts = kComponentTexts[i];
    if (ProbePort(component.Host, component.Port)) {
        principal_.AddLogEntry(texts.recovered, Info);
        component.Status = ComponentStatus::Running;
        countdown.Enabled(false);
        timers_[i].probe->Enabled(true);
        return;
    }
    const int64_t elapsed = NowSeconds() - component.FreezeStart;
    const int32_t timeout = TimeoutSeconds(i);
    // The comparison is strict: with a timeout of 20, 20 elapsed seconds still wait and 21 kill.
    // FreezeStart 0 means no freeze was recorded, and the difference would then be meaningless.
    if (elapsed > timeout && component.FreezeStart != 0) {
        principal_.AddLogEntry(texts.shuttingDown, Error);
        principal_.Form().Get<controls::Label>("lblErr").Caption(texts.errPrefix + NowText());
        countdown.Enabled(false);
        KillProcessesByName(ExeText(i));
    } else {
        countdown.Enabled(true);
    }
}

}  // namespace tamix
