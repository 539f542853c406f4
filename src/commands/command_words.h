#pragma once
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace tamix::command_words {

// Input echoed back in a message: a huge line is not repeated whole.
inline std::string Echo(std::string_view text) {
    constexpr size_t kShown = 80;
    if (text.size() <= kShown) {
        return std::string(text);
    }
    return std::string(text.substr(0, kShown)) + "... (" + std::to_string(text.size()) + " bytes)";
}

// The first word and the rest behind it (blanks between them dropped).
inline std::pair<std::string, std::string_view> SplitWord(std::string_view text) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        return {"", ""};
    }
    text.remove_prefix(start);
    const size_t end = text.find_first_of(" \t");
    if (end == std::string_view::npos) {
        return {std::string(text), ""};
    }
    std::string_view rest = text.substr(end);
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    return {std::string(text.substr(0, end)), rest};
}

}  // namespace tamix::command_words
