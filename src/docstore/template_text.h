#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Text searches shared by the template engine's passes. Letter case is ignored the ASCII way, like every
// name comparison of the store.
namespace docstore::templates {

inline constexpr size_t kNotFound = std::string_view::npos;

// The first occurrence of `needle` at or after `from`, ignoring case; kNotFound when none.
size_t FindNoCase(std::string_view text, std::string_view needle, size_t from = 0);
bool ContainsNoCase(std::string_view text, std::string_view needle);
size_t CountNoCase(std::string_view text, std::string_view needle);

// Replaces every occurrence of `needle` (ignoring case) in one left-to-right pass; replaced text is not
// searched again. Gives the number of replacements.
size_t ReplaceAllNoCase(std::string& text, std::string_view needle, std::string_view replacement);

// True when `needle` occurs across the joint of `left` and `right`, with part of it on each side.
bool OccursAcrossJoint(std::string_view left, std::string_view right, std::string_view needle);

// True when `text` ends with the first few characters of `needle` (not all of it), ignoring case.
bool EndsWithStartOf(std::string_view text, std::string_view needle);

// The first ">" after `start` with an even number of double quotes between `start` and itself, so a ">"
// inside a quoted value does not end a tag; kNotFound when none.
size_t FindTagEnd(std::string_view text, size_t start);

// Every CR LF pair, CR, LF and TAB becomes one blank.
std::string BreaksToBlanks(std::string_view text);

// The leading numeric value of a text, as the old Val() reads it: blanks, a sign, digits, a fraction and
// an exponent; 0 when the text does not begin with a number.
double LeadingNumber(std::string_view text);
// The nearest whole number, a half to the even neighbour, clamped to 32 bits.
int32_t RoundToInt32(double value);

// A decimal text without blanks and without an exponent, trailing zeros dropped (7.25, 3, -0.5).
std::string DecimalText(double value);

}  // namespace docstore::templates
