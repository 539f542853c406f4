#pragma once
#include <string>

namespace tamix {

class Principal;

// Tray icon, status lamps, memory gauge and the two ways of leaving.
class Shell {
public:
    explicit Shell(Principal& principal);
    ~Shell();

    void SetupTray(const std::string& serverName);

private:
    Principal& principal_;
};

}  // namespace tamix
