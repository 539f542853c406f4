#pragma once

#include <string>
#include <string_view>

namespace docstore {

// Every "<" becomes "&lt;", then every ">" becomes "&gt;". Nothing else is escaped.
std::string EscapeMarkup(std::string_view text);
// Every "&lt;" becomes "<", then every "&gt;" becomes ">". No other entity is decoded.
std::string UnescapeMarkup(std::string_view text);

// True when text holds `a` or `b`; one pass, cheaper than find_first_of with a two-character set.
inline bool ContainsEither(std::string_view text, char a, char b) {
    for (char c : text) {
        if (c == a || c == b) {
            return true;
        }
    }
    return false;
}

// Every CR LF pair becomes one blank, then every remaining CR and LF is deleted. TABs stay.
std::string NormalizeBreaks(std::string_view text);
// Every CR, LF, TAB and blank deleted.
std::string StripBreaks(std::string_view text);

}  // namespace docstore
