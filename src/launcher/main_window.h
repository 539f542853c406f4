#pragma once

namespace controls {
class Form;
class Scheduler;
}  // namespace controls

namespace tamix {

// The main window from every subsystem's pieces, in the order the front ends lay them out and walk
// them (tab by tab, frame by frame), then the timers in their state at start.
void CreateMainWindowControls(controls::Form& form, controls::Scheduler& scheduler);

}  // namespace tamix
