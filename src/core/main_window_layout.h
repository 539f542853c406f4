#pragma once

namespace controls {
class Form;
}  // namespace controls

namespace tamix {

// Tabs of SSTab1.
constexpr int kStatusTab = 0;
constexpr int kConfigurationTab = 1;
constexpr int kUpgradeTab = 2;
constexpr int kRandomizerTab = 3;

// Frames several subsystems place controls in.
inline constexpr const char* kMainControlFrame = "Main Control";
// The status lights' frame has no caption of its own; a blank one names it.
inline constexpr const char* kLampFrame = " ";

// The launcher core's part of the main window. The window is put together from every subsystem's
// pieces, in one order, by the object that wires the launcher (see the launcher's main window).

// The window "Principal" and its tab strip SSTab1 with the four tabs.
void AddMainWindow(controls::Form& form);
// The log box RTLog on the Status tab.
void AddStatusLogBox(controls::Form& form);
// Check2, SMinimized, WLog and LogH in the Main Control frame.
void AddMainControls(controls::Form& form);
// SName, the server's name from the configuration.
void AddServerName(controls::Form& form);

}  // namespace tamix
