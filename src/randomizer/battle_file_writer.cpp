#include "randomizer/battle_file_writer.h"

#include "base/files.h"

namespace tamix {

bool ReplaceBattleFile(const std::string& path, std::string_view text) {
    return static_cast<bool>(base::ReplaceFile(path, text));
}

}  // namespace tamix
