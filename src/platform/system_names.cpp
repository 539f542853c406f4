#include "platform/system_names.h"

#include <algorithm>

#include "base/text.h"

namespace platform {

bool SameFileName(std::string_view a, std::string_view b) {
    return kNamesIgnoreCase ? base::LowerCase(a) == base::LowerCase(b) : a == b;
}

std::string SystemSeparators(std::string path) {
    std::replace(path.begin(), path.end(), '/', kPathSeparator);
    return path;
}

std::string JoinPath(std::string_view folder, std::string_view relative) {
    std::string path(folder);
    if (path.empty() || (path.back() != '/' && path.back() != kPathSeparator)) {
        path += kPathSeparator;
    }
    return SystemSeparators(path + std::string(relative));
}

}  // namespace platform
