#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace base {

// Paths are UTF-8 text inside the program. std::filesystem's narrow forms (path(std::string),
// path::string()) are the ANSI code page on Windows, which loses every name outside it; text and
// paths cross through these two instead. On Linux both are the bytes unchanged.
inline std::filesystem::path PathOf(std::string_view utf8) {
    try {
        return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
    } catch (const std::exception&) {
        return std::filesystem::path(std::string(utf8));  // not UTF-8: as the system reads it
    }
}

inline std::string TextOf(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace base
