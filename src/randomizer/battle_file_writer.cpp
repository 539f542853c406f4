#include "randomizer/battle_file_writer.h"

#include "docstore/file_helpers.h"

namespace tamix {

// StringToFile is base::ReplaceFile with the store's event-log line for a failed write.
bool ReplaceBattleFile(const std::string& path, std::string_view text) {
    return docstore::StringToFile(path, text, true);
}

}  // namespace tamix
