#pragma once
#include <string>
#include <string_view>

namespace control {

// $XDG_RUNTIME_DIR/tamix-launcher, or "" when XDG_RUNTIME_DIR is not set (there is no safe
// per-user folder to fall back on).
std::string SocketFolder();

// The socket of the launcher with this settings key: SocketFolder() + "/" + KEY + ".sock", the key's
// letters in upper case as the launcher derives them.
std::string SocketPath(std::string_view settingsKey);

// The named pipe of the launcher with this settings key on Windows:
// \\.\pipe\tamix-launcher-KEY, the key's letters in upper case.
std::string PipeName(std::string_view settingsKey);

// A folder as the launcher names its server root: absolute, links resolved, the system's separators
// with one trailing.
std::string ServerRootOf(std::string_view folder);

// True when text is a settings key (32 hexadecimal digits) rather than a folder.
bool LooksLikeSettingsKey(std::string_view text);

}  // namespace control
