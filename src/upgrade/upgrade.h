#pragma once
#include <vector>

#include "core/subsystem_links.h"

namespace tamix {

class LauncherState;

// Component upgrade. Only the calls that start-up and the crash watchdog make exist so far.
class Upgrade : public UpgradeTrigger {
  public:
    Upgrade(LauncherState& state, ServerControl& servers);
    ~Upgrade() override;

    void RefreshUpgradeTab();
    // "Manual" until the trigger's controls exist.
    int UpdateMode() const override;
    // trigger 0 by hand, 1/2/3 after a Login/Char/Map crash; 0 = done, 1..8 = not done.
    int RunUpgrade(int trigger) override;

    // Its values in the settings table (none until its controls exist).
    std::vector<SettingRow> SettingRows();

  private:
    [[maybe_unused]] LauncherState& state_;
    [[maybe_unused]] ServerControl& servers_;
};

}  // namespace tamix
