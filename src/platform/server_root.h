#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/processes.h"

namespace platform {

// Which processes are one server root's. A process is the root's only when that is established:
// this launcher started (or killed) it; or its executable is a file of the root, or the file a
// server file of the root links to; or, when its executable cannot be read, it belongs to the
// launcher's user and works in the root. Anything else is foreign: another installation's, another
// user's, or one that cannot say, and is never found, taken over, killed or waited for.
class ServerRootMembership {
  public:
    // The root (with or without its trailing "/"), made canonical once for each new text.
    void Root(const std::string& serverRoot);

    // The entries of the table that run one of `exeNames` from this root, in table order, each named
    // by the name it was found for (a process of a server file that links out of the root runs
    // under its target's name). Entries of other roots are left out; so are ending ones that cannot
    // be told apart. The server files' links are resolved once for the call.
    std::vector<ProcessEntry> Find(Processes& processes, std::span<const std::string_view> exeNames) const;

    // Whether an entry named `exeName` (as Find names it) is this root's.
    bool Holds(const ProcessEntry& entry, std::string_view exeName) const;

  private:
    // The file the root's `exeName` resolves to, empty when it cannot be resolved.
    std::string Resolved(std::string_view exeName) const;
    bool HoldsResolved(const ProcessEntry& entry, const std::string& resolved) const;

    std::string rootFor_;   // the text rootPath_ was made from
    std::string rootPath_;  // canonical, the system's separators, none trailing; empty while unknown
};

}  // namespace platform
