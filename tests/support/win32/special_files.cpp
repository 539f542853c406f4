#include "support/special_files.h"

#include <filesystem>

#include "base/path_text.h"

namespace tamix::testing {

bool MakeFifo(const std::string&) {
    return false;  // named pipes live in their own namespace, never in a folder
}

bool IsFifo(const std::string&) {
    return false;
}

void NudgeFifo(const std::string&) {}

bool ModeBitsKeepReadersOut() {
    return false;
}

std::filesystem::path BuildPath(const std::string& unixPath) {
    return base::PathOf(unixPath.starts_with("/") ? "Z:" + unixPath : unixPath).make_preferred();
}

bool HasPermissionBits() {
    return false;
}

// MinGW's create_symlink is not implemented, and under Wine 8 CreateSymbolicLinkW reports success
// for a link that GetFileAttributesW then cannot read: where this fails, the link cases skip.
bool MakeSymlink(const std::string& target, const std::string& link) {
    std::error_code error;
    std::filesystem::create_symlink(base::PathOf(target), base::PathOf(link), error);
    return !error;
}

}  // namespace tamix::testing
