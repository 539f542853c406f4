/*
 * Creates the memory label and the two shell timers; Shell finds them by these exact names, so
 * both functions have to run before it is constructed.
 */
#include "shell/shell_controls.h"

#include "controls/controls.h"
#include "core/main_window_layout.h"

namespace tamix {

void AddMemoryGauge(controls::Form& form) {
    auto& memory = form.Add<controls::Label>("PMemory");
    // Stays until the first Mem tick puts the real figures in.
    memory.Caption("loading....");
    memory.Place(controls::Placement{kStatusTab, "", 2, 2, 1, "Free Memory:"});
}

void AddShellTimers(controls::Scheduler& scheduler) {
    scheduler.CreateTimer("tmrAlarma", 2000, true);
    scheduler.CreateTimer("Mem", 5000, true);
}

}  // namespace tamix
