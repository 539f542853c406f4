#pragma once

namespace tamix {

class Principal;

// Component upgrade. Only the calls that start-up and the crash watchdog make exist so far.
class Upgrade {
public:
    explicit Upgrade(Principal& principal);
    ~Upgrade();

    void RefreshUpgradeTab();
    // trigger 0 by hand, 1/2/3 after a Login/Char/Map crash; 0 = done, 1..8 = not done.
    int RunUpgrade(int trigger);

private:
    [[maybe_unused]] Principal& principal_;
};

}  // namespace tamix
