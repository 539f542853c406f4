#include "control/control_paths.h"

#include <cstdlib>
#include <filesystem>

#include "base/path_text.h"

namespace control {

std::string SocketFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return "";
    }
    std::string folder = runtime;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder + "/tamix-launcher";
}

namespace {

// Keys are hexadecimal; one letter case for the name, whichever way a key was typed.
std::string UpperKey(std::string_view settingsKey) {
    std::string name(settingsKey);
    for (char& c : name) {
        if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return name;
}

}  // namespace

std::string SocketPath(std::string_view settingsKey) {
    const std::string folder = SocketFolder();
    if (folder.empty()) {
        return "";
    }
    return folder + "/" + UpperKey(settingsKey) + ".sock";
}

std::string PipeName(std::string_view settingsKey) {
    return "\\\\.\\pipe\\tamix-launcher-" + UpperKey(settingsKey);
}

std::string ServerRootOf(std::string_view folder) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(base::PathOf(folder), error);
    if (!error) {
        std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
        if (!error) {
            path = canonical;
        }
    }
    // The system's separators, as the launcher writes its root (a backslash on Windows).
    const char separator = char{std::filesystem::path::preferred_separator};
    std::string text = base::TextOf(path.lexically_normal().make_preferred());
    while (!text.empty() && (text.back() == '/' || text.back() == separator)) {
        text.pop_back();
    }
    return text + separator;
}

bool LooksLikeSettingsKey(std::string_view text) {
    if (text.size() != 32) {
        return false;
    }
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}

}  // namespace control
