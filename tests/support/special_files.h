#pragma once
#include <filesystem>
#include <string>

namespace tamix::testing {

// Files and facts only some systems have; a test skips where its system has none.

// A FIFO at path; false where the system has no FIFOs.
bool MakeFifo(const std::string& path);
// Whether what is at path (not followed) is a FIFO.
bool IsFifo(const std::string& path);
// Opens and closes the FIFO once without waiting, so that a reader or writer held in it moves on.
void NudgeFifo(const std::string& path);
// Whether a file without read permission is unreadable to this process (not so for root, nor on
// Windows, where the mode bits are only the read-only attribute).
bool ModeBitsKeepReadersOut();
// Whether files carry permission bits (Linux) rather than a read-only attribute alone (Windows).
bool HasPermissionBits();
// A path the build names (a Unix path, as TAMIX_SOURCE_DIR) as this system opens it: the Windows
// tests run under Wine, whose Z: drive is the Unix root.
std::filesystem::path BuildPath(const std::string& unixPath);
// A symbolic link at link to target; false where this process cannot make one.
bool MakeSymlink(const std::string& target, const std::string& link);

}  // namespace tamix::testing
