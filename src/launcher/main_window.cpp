#include "launcher/main_window.h"

#include "controls/scheduler.h"
#include "core/main_window_layout.h"
#include "notify/notify_frame.h"
#include "shell/shell_controls.h"
#include "supervision/supervision_controls.h"

namespace tamix {

void CreateMainWindowControls(controls::Form& form, controls::Scheduler& scheduler) {
    AddMainWindow(form);
    // Status tab.
    AddStatusLogBox(form);
    AddSupervisionStatusControls(form);
    AddMemoryGauge(form);
    // Configuration tab.
    AddServerFrames(form);
    AddMainControls(form);
    AddStartAllButtons(form);
    AddServerName(form);
    AddNotifyControls(form);

    AddSupervisionTimers(scheduler);
    AddShellTimers(scheduler);
}

}  // namespace tamix
