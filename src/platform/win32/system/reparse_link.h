#pragma once

#include <cstddef>
#include <string>

namespace base {

// Where a link's reparse data (what FSCTL_GET_REPARSE_POINT gives for a symbolic link or a junction)
// points, with "/" for "\": 0, or EINVAL when it is no link or the data is cut short.
int ParseLinkReparseData(const char* data, std::size_t length, std::string& target);

}  // namespace base
