#include "platform/system_names.h"

namespace platform {

const char kPathSeparator = '/';
const std::string_view kTextLineEnd = "\n";
const std::string_view kProgramSuffix = "";
const bool kModeBitsMarkPrograms = true;
const bool kNamesIgnoreCase = false;

bool ListedAsProgram(std::string_view name, bool executeBit) {
    return executeBit || name.ends_with(".exe");
}

}  // namespace platform
