#pragma once
#include <string>
#include <string_view>

namespace tamix {

// The one place the randomizer writes a battle configuration file: replaced atomically (a temporary
// file in the same folder, flushed, renamed over the old one, its mode kept; a link stays a link).
// False when the file was not replaced; the old one is then whole.
bool ReplaceBattleFile(const std::string& path, std::string_view text);

}  // namespace tamix
