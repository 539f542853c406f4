#pragma once

#include <string>

namespace base {

// One line in the operating system's application log (syslog, facility user, ident "tamix-launcher",
// on Linux), as an error.
void WriteSystemLog(const std::string& line);

}  // namespace base
