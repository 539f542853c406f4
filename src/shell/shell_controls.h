#pragma once

namespace controls {
class Form;
class Scheduler;
}  // namespace controls

namespace tamix {

// The memory gauge PMemory on the Status tab.
void AddMemoryGauge(controls::Form& form);
// tmrAlarma (the status lights) and Mem (the memory gauge), both running from the start.
void AddShellTimers(controls::Scheduler& scheduler);

}  // namespace tamix
