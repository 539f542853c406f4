#include "upgrade/upgrade.h"

namespace tamix {

Upgrade::Upgrade(Principal& principal) : principal_(principal) {}
Upgrade::~Upgrade() = default;

void Upgrade::RefreshUpgradeTab() {}
int Upgrade::RunUpgrade(int) { return 1; }

}  // namespace tamix
