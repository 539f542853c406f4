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

    // The window's close: refused while a component is held; otherwise saves the settings, ends
    // Winsock and asks the program to end. True when the launcher is ending.
    bool RequestClose();
    // The unload button: leaves the servers running and ends the launcher.
    void UnloadLauncher();

private:
    Principal& principal_;
};

}  // namespace tamix
