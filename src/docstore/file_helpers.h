#pragma once

#include <string_view>

namespace docstore {

// Writes Text as the whole file FileName. With Overwrite false an existing file is never touched (false
// and an event-log line). The file is replaced atomically as base::ReplaceFile describes; a failed write
// leaves the old file whole.
bool StringToFile(std::string_view FileName, std::string_view Text, bool Overwrite);

}  // namespace docstore
