#pragma once

#include <string>
#include <string_view>

namespace docstore {

// Writes Text as the whole file FileName. With Overwrite false an existing file is never touched (false
// and an event-log line). The file is replaced atomically: a temporary file in the same folder, flushed
// and renamed over the old one, which keeps its permissions; a failed write leaves the old file whole.
bool StringToFile(std::string_view FileName, std::string_view Text, bool Overwrite);

// The atomic replacement behind StringToFile and Document::StringtoFile. On failure returns false with
// errno-style `error` and its description; nothing is logged here.
bool ReplaceFileAtomically(const std::string& path, std::string_view content, bool overwrite, int& error,
                           std::string& description);

}  // namespace docstore
