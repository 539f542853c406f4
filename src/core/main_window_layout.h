#pragma once

namespace controls {
class Form;
class Scheduler;
}  // namespace controls

namespace tamix {

// Tabs of SSTab1.
constexpr int kStatusTab = 0;
constexpr int kConfigurationTab = 1;
constexpr int kUpgradeTab = 2;
constexpr int kRandomizerTab = 3;

// Creates the main window "Principal", its tab strip and every control of the launcher core and of
// the supervision (Exes, Prior, chkAutoStart, bStart, chkAK, TTO, the status lights, the log box,
// ...) with captions, tool tips and places, plus the window's timers in their state at start.
void CreateMainWindowControls(controls::Form& form, controls::Scheduler& scheduler);

}  // namespace tamix
