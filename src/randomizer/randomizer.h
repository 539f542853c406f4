#pragma once
#include <vector>

#include "core/subsystem_links.h"

namespace tamix {

class LauncherState;

// Battle randomizer: rules, runs and schedule. Only the hooks that start-up and the map start call
// exist so far.
class Randomizer : public MapStartHook {
  public:
    Randomizer(LauncherState& state, ServerControl& servers);
    ~Randomizer() override;

    void LoadRandomizerData();
    // Start-up step 12: the first day and restart entries of the calendar are selected.
    void SelectFirstCalendarItems();
    void RandomizeOnMapStart() override;

    // Its values in the settings table (none until its controls exist).
    std::vector<SettingRow> SettingRows();

  private:
    LauncherState& state_;
    [[maybe_unused]] ServerControl& servers_;
};

}  // namespace tamix
