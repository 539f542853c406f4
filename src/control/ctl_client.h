#pragma once
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace control {

// Exit statuses of `tamix-launcher ctl`.
constexpr int kCtlDone = 0;
constexpr int kCtlRefused = 1;
constexpr int kCtlNoLauncher = 2;

struct CtlOptions {
    // The settings key of a server root (as ServerRootOf() gives it); the launcher's own rule, so
    // that a root given as a folder reaches the launcher that watches it.
    std::function<std::string(const std::string& serverRoot)> keyOfRoot;
    // How long to wait for the launcher to take the command and answer it.
    int timeoutMs = 60000;
    // Whether out and err reach a terminal: the answer (a server's output may hold its own escape
    // sequences) then shows its control characters as ^[ and so on. A pipe or file gets it unchanged.
    bool outIsTerminal = false;
    bool errIsTerminal = false;
};

// Sends one command (its words joined by blanks) to the launcher of rootOrKey, which is a settings
// key (32 hexadecimal digits) or a server root folder, and prints its answer: on out when it was
// done, on err when it was refused. Returns kCtlDone, kCtlRefused, or kCtlNoLauncher when no
// launcher listens there or none answers in time.
int RunCtl(const std::string& rootOrKey, const std::vector<std::string>& words, std::ostream& out,
           std::ostream& err, const CtlOptions& options = {});

}  // namespace control
