#include "upgrade/upgrade.h"

namespace tamix {

Upgrade::Upgrade(LauncherState& state, ServerControl& servers) : state_(state), servers_(servers) {}
Upgrade::~Upgrade() = default;

void Upgrade::RefreshUpgradeTab() {}
int Upgrade::UpdateMode() const {
    return 0;
}
int Upgrade::RunUpgrade(int) {
    return 1;
}

std::vector<SettingRow> Upgrade::SettingRows() {
    return {};
}

}  // namespace tamix
