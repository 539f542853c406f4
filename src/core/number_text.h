#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamix {

// The number that a text's leading part forms: leading blanks skipped, then an optional sign,
// digits and one decimal point, up to the first other character. No number gives 0.
// Length of the number at the start of text (sign, digits, one point); 0 when there are no digits.
size_t NumberPrefixLength(std::string_view text);
double LeadingNumber(std::string_view text);

// Rounds to the nearest integer, halves to the even neighbour (2500.5 -> 2500, 7500.5 -> 7500).
int64_t RoundHalfEven(double value);

// The whole text as one number (blanks around it allowed), rounded halves to even; nullopt when the
// text is anything else or the result does not fit in 32 bits.
std::optional<int32_t> WholeTextToInt32(std::string_view text);

// A signed 32-bit integer written as digits only (blanks around it allowed); nullopt otherwise.
std::optional<int32_t> ParseInt32(std::string_view text);

// Decimal text of a number: no exponent, a fraction only when there is one ("12", "1.5", "-3").
std::string NumberText(double value);

}  // namespace tamix
