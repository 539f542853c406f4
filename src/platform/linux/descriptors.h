#pragma once
#include <string_view>

namespace platform {

// Writes all of data to the descriptor fd, going on after short writes and interruptions. On false
// errno says why. Shared code writes to a base::File instead.
bool WriteAll(int fd, std::string_view data);

}  // namespace platform
