#pragma once

#include <string>
#include <string_view>

namespace base {

// Character sets for Trim. Callers name the set they mean: the file formats differ on whether a TAB
// counts as a blank.
inline constexpr std::string_view kSpace = " ";
inline constexpr std::string_view kBlanks = " \t";

// ASCII case folding: only 'A'..'Z' and 'a'..'z' change, every other byte stays. Names are compared
// this way wherever letter case is ignored, independent of the C locale.
constexpr char LowerChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char UpperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string LowerCase(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// text without the leading and trailing characters that are in `characters`.
std::string_view Trim(std::string_view text, std::string_view characters = kBlanks);

// "YYYY-MM-DD HH:MM:SS", the date-and-time text of the log and the stored times.
std::string DateTimeText(int year, int month, int day, int hour, int minute, int second);

// Control characters other than TAB and LF as a terminal would show them typed: ESC as ^[, DEL as ^?.
// Text that others wrote (a server's output) then reaches a terminal without a sequence of its own.
std::string ShowControlCharacters(std::string_view text);

}  // namespace base
