#pragma once

namespace controls {
class Form;
class Scheduler;
}  // namespace controls

namespace tamix {

// The supervision's controls and timers, with their captions, tool tips and places. The window is
// put together from every subsystem's pieces in one order (see the launcher's main window).

// opt_ShowWin(0..2), the status lights Sem(0..2) and lblErr, on the Status tab.
void AddSupervisionStatusControls(controls::Form& form);
// One frame per server on the Configuration tab (Exes, Prior, chkAutoStart, bStart, chkAK, TTO,
// lblSec), and chkAK(3) in the map server's frame.
void AddServerFrames(controls::Form& form);
// bStart(3) "Start All" and bStart(4) "Stop All" in the Main Control frame.
void AddStartAllButtons(controls::Form& form);
// Per server: the delay, probe, countdown and watchdog timers, stopped.
void AddSupervisionTimers(controls::Scheduler& scheduler);

}  // namespace tamix
