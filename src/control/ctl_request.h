#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "control/ctl_client.h"

namespace control {

// The prefix of every line `ctl` itself prints.
inline constexpr const char* kCtlPrefix = "tamix-launcher: ";

// One command for one launcher, as both transports send it.
struct CtlRequest {
    std::string line;    // the words joined by blanks, without its line end
    std::string key;     // the launcher's settings key
    std::string target;  // what the operator named, for messages: the root folder or the key
};

// Joins the words and finds whose launcher is meant (a folder by that name wins over a key that
// looks the same). kCtlDone with the request filled in, else the exit status, its reason on err.
int PrepareCtlRequest(const std::string& rootOrKey, const std::vector<std::string>& words, std::ostream& err,
                      const CtlOptions& options, CtlRequest& request);

// An answer as `ctl` prints it: control characters shown as ^X on a terminal, one line end at its end.
void PrintCtlText(std::ostream& stream, const std::string& answer, bool terminal);

}  // namespace control
