/*
 * Searches, rewrites and measures text without regard to letter case, and converts between text
 * and numbers. The functions keep no state between calls. The case-blind search is the base that
 * the containment, counting, replacing and joint tests are built on, so its handling of empty
 * needles and of start positions past the end reaches them all. Number reading first marks out the
 * accepted characters and then converts just those, while number writing prints a fixed form and
 * trims it.
 */
#include "docstore/template_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/text.h"

namespace docstore::templates {

namespace {

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The caller must make sure that needle.size() characters remain from `at`, since no bound is
// checked here.
bool MatchesAt(std::string_view text, size_t at, std::string_view needle) {
    for (size_t k = 0; k < needle.size(); ++k) {
        if (base::LowerChar(text[at + k]) != base::LowerChar(needle[k])) {
            return false;
        }
    }
    return true;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

size_t FindNoCase(std::string_view text, std::string_view needle, size_t from) {
    // An empty needle matches at `from` itself, even at the very end of the text; callers that
    // step forward by the needle's length must therefore rule it out first.
    if (needle.empty()) {
        return from <= text.size() ? from : kNotFound;
    }
    // Without this test the unsigned subtraction below would wrap round to a huge last position.
    if (text.size() < needle.size()) {
        return kNotFound;
    }
    const size_t last = text.size() - needle.size();
    const char first = needle[0];
    // The markup texts all begin with a character that has no case, so a plain find does the skipping.
    if (!IsLetter(first)) {
        for (size_t at = text.find(first, from); at != kNotFound && at <= last;
             at = text.find(first, at + 1)) {
            if (MatchesAt(text, at, needle)) {
                return at;
            }
        }
        return kNotFound;
    }
    const char lower = base::LowerChar(first);
    for (size_t at = from; at <= last; ++at) {
        // The cheap test of the first character avoids a full comparison at most positions; at <=
        // last keeps that comparison inside the text.
        if (base::LowerChar(text[at]) == lower && MatchesAt(text, at, needle)) {
            return at;
        }
    }
    return kNotFound;
}

bool ContainsNoCase(std::string_view text, std::string_view needle) {
    return FindNoCase(text, needle) != kNotFound;
}

size_t CountNoCase(std::string_view text, std::string_view needle) {
    if (needle.empty()) {
        return 0;
    }
    size_t count = 0;
    // Stepping over the whole match counts occurrences that do not overlap: "aa" in "aaaa" gives
    // 2.
    for (size_t at = FindNoCase(text, needle); at != kNotFound;
         at = FindNoCase(text, needle, at + needle.size())) {
        ++count;
    }
    return count;
}

size_t ReplaceAllNoCase(std::string& text, std::string_view needle, std::string_view replacement) {
    // An empty needle would match at the same position forever.
    if (needle.empty()) {
        return 0;
    }
    size_t at = FindNoCase(text, needle);
    if (at == kNotFound) {
        return 0;
    }
    // The result is built apart and swapped in at the end, so `text` stays intact while it is
    // being searched, and is not touched at all when nothing matches.
    std::string out;
    out.reserve(text.size());
    size_t done = 0;
    size_t count = 0;
    while (at != kNotFound) {
        out.append(text, done, at - done);
        out.append(replacement);
        done = at + needle.size();
        ++count;
        at = FindNoCase(text, needle, done);
    }
    out.append(text, done, std::string::npos);
    text.swap(out);
    return count;
}

bool OccursAcrossJoint(std::string_view left, std::string_view right, std::string_view needle) {
    if (needle.size() < 2 || left.empty() || right.empty()) {
        return false;
    }
    // A match that crosses the joint takes at most needle.size() - 1 characters from either side,
    // so only that much is copied. For "<!--" with "ab<" and "!--x" the joint is "ab<!--", and the
    // match at 2 starts before 3 and ends after it.
    const size_t reach = needle.size() - 1;
    std::string joint(left.substr(left.size() > reach ? left.size() - reach : 0));
    const size_t leftPart = joint.size();
    joint.append(right.substr(0, reach));
    for (size_t at = FindNoCase(joint, needle); at != kNotFound; at = FindNoCase(joint, needle, at + 1)) {
        if (at < leftPart && at + needle.size() > leftPart) {
            return true;
        }
    }
    return false;
}

bool EndsWithStartOf(std::string_view text, std::string_view needle) {
    if (needle.empty()) {
        return false;
    }
    // Tries the longest possible start first and stops short of the whole needle: "abc<!-" against
    // "<!--" succeeds at length 3. A needle of one character has no shorter start, so the answer
    // is false.
    for (size_t length = std::min(text.size(), needle.size() - 1); length > 0; --length) {
        if (MatchesAt(text, text.size() - length, needle.substr(0, length))) {
            return true;
        }
    }
    return false;
}

// `start` must lie outside a quoted value, because counting begins with no quote open. Single
// quotes do not count.
size_t FindTagEnd(std::string_view text, size_t start) {
    bool inQuotes = false;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] == '"') {
            inQuotes = !inQuotes;
        } else if (text[i] == '>' && !inQuotes) {
            return i;
        }
    }
    return kNotFound;
}

std::string BreaksToBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The pair is taken together so that it gives one blank rather than two.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += ' ';
            ++i;
        } else if (c == '\r' || c == '\n' || c == '\t') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

double LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    const size_t begin = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    // A lone sign or point is no number.
    if (digits == 0) {
        return 0;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent is accepted only when a digit follows, so "12e+" reads as 12.
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j])) {
                ++j;
            }
            i = j;
        }
    }
    // strtod needs a terminated string, and the copy also keeps it from reading forms the scan
    // refused, such as hexadecimal: "0x10" gives 0.
    const std::string number(text.substr(begin, i - begin));
    return std::strtod(number.c_str(), nullptr);
}

int32_t RoundToInt32(double value) {
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    const double rounded = std::nearbyint(value);
    // Clamping comes before the cast because converting a double outside the 32-bit range is
    // undefined; infinities end here too.
    if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(rounded);
}

std::string DecimalText(double value) {
    if (!std::isfinite(value)) {
        return "0";
    }
    std::array<char, 400> buffer{};  // the widest double in %.6f takes 317 characters
    const int size = std::snprintf(buffer.data(), buffer.size(), "%.6f", value);
    std::string text(buffer.data(), static_cast<size_t>(std::max(size, 0)));
    // The fixed six decimals put a point before the zeros, so trimming cannot reach the whole
    // part: "100.000000" becomes "100." and then "100".
    while (!text.empty() && text.back() == '0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    // A tiny negative such as -0.0000001 prints as "-0.000000" and trims down to "-0".
    if (text == "-0") {
        text = "0";
    }
    return text;
}

}  // namespace docstore::templates
