#include "platform/system_names.h"

#include "base/text.h"

namespace platform {

const char kPathSeparator = '\\';
const std::string_view kTextLineEnd = "\r\n";
const std::string_view kProgramSuffix = ".exe";
const bool kModeBitsMarkPrograms = false;
const bool kNamesIgnoreCase = true;

bool ListedAsProgram(std::string_view name, bool) {
    return base::LowerCase(name).ends_with(".exe");
}

}  // namespace platform
