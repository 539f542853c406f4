/*
 * Creates the launcher core's controls on the Form and places them by tab and frame. No handlers
 * are connected here: other code finds the controls by the names given to Add, so a renamed
 * control must be renamed there too. SettingsStore, for one, looks up Check2 and SName in its
 * constructor.
 */
#include "core/main_window_layout.h"

#include "base/product.h"
#include "controls/controls.h"

namespace tamix {

using controls::Placement;

void AddMainWindow(controls::Form& form) {
    auto& window = form.Add<controls::Window>("Principal");
    window.Caption(base::kProductName);

    auto& tabs = form.Add<controls::TabStrip>("SSTab1");
    // The order must match kStatusTab (0) to kRandomizerTab (3), because placements refer to tabs
    // by these numbers.
    for (const char* caption : {"Status", "Configuration", "Upgrade Server", "Randomizer"}) {
        tabs.AddTab(caption);
    }
    tabs.Tab(kStatusTab);
}

void AddStatusLogBox(controls::Form& form) {
    auto& log = form.Add<controls::RichTextBox>("RTLog");
    log.FontName("Arial");
    log.FontSize(8.25);
    log.Place(Placement{kStatusTab, "", 0, 0, 3, ""});
}

void AddMainControls(controls::Form& form) {
    auto& runAtStartup = form.Add<controls::CheckBox>("Check2");
    runAtStartup.Caption("Run at startup");
    runAtStartup.ToolTip("Run when Windows startup?");
    runAtStartup.Place(Placement{kConfigurationTab, kMainControlFrame, 0, 0, 1, ""});

    auto& minimized = form.Add<controls::CheckBox>("SMinimized");
    minimized.Caption("Start Minimized");
    minimized.ToolTip("Hide the main window at start?");
    minimized.Place(Placement{kConfigurationTab, kMainControlFrame, 0, 1, 1, ""});

    auto& writeLog = form.Add<controls::CheckBox>("WLog");
    writeLog.Caption("Logfile");
    writeLog.ToolTip("Save status in log file?");
    writeLog.Place(Placement{kConfigurationTab, kMainControlFrame, 1, 0, 1, ""});

    auto& level = form.Add<controls::ComboBox>("LogH");
    // An item's position is its index, from 0 for "Everything" to 3 for "Only Errors!", so
    // reordering changes what an index selects.
    for (const char* item : {"Everything", "Errors & Warn & Extra", "Errors & Warnings", "Only Errors!"}) {
        level.AddItem(item);
    }
    level.ToolTip("What status messages will be saved in the log file?");
    level.Place(Placement{kConfigurationTab, kMainControlFrame, 1, 1, 1, ""});
}

void AddServerName(controls::Form& form) {
    // Its caption stays unset here; SettingsStore reads it when it writes or deletes the autostart
    // entry.
    auto& serverName = form.Add<controls::Label>("SName");
    serverName.Place(Placement{kConfigurationTab, "", 0, 0, 1, "Server Name:"});
}

}  // namespace tamix
