#pragma once
#include <string>

#include "core/server_descriptor.h"
#include "platform/system_names.h"

namespace tamix::testing {

// What the system adds to a program's name ("" here, ".exe" on Windows).
inline std::string Suffix() {
    return std::string(platform::kProgramSuffix);
}
// The servers' programs as the default names preselect them: "login-server" here, "login-server.exe"
// on Windows.
inline const std::string kExe[3] = {kServers[0].defaultExe + Suffix(), kServers[1].defaultExe + Suffix(),
                                    kServers[2].defaultExe + Suffix()};
// A line of a text file the launcher writes, with the system's line end.
inline std::string TextLine(const std::string& text) {
    return text + std::string(platform::kTextLineEnd);
}

}  // namespace tamix::testing
