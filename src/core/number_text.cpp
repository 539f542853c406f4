/*
 * Converts between text and numbers with fixed rules for blanks, signs, fractions and overflow.
 * NumberPrefixLength finds where a number ends, and the lenient LeadingNumber and the strict
 * WholeTextToInt32 both build on it. ParseInt32 takes integers only, and NumberText goes the other
 * way.
 */
#include "core/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/text.h"

namespace tamix {

namespace {

// strtod needs a terminating NUL, which a view into a longer text does not have, hence the copy.
double ToDouble(std::string_view number) {
    const std::string copy(number);
    return std::strtod(copy.c_str(), nullptr);
}

}  // namespace

// Length of the number at the start of text (sign, digits, one point); 0 when there are no digits.
size_t NumberPrefixLength(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            // A second point ends the number: "1.2.3" gives length 3, and "-." gives 0 for want of
            // a digit.
            point = true;
        } else {
            break;
        }
    }
    return digits ? i : 0;
}

double LeadingNumber(std::string_view text) {
    // For a text of blanks only the search gives npos; min turns that into the whole size, and the
    // result is 0.
    text.remove_prefix(std::min(text.find_first_not_of(base::kBlanks), text.size()));
    const size_t length = NumberPrefixLength(text);
    return length == 0 ? 0.0 : ToDouble(text.substr(0, length));
}

int64_t RoundHalfEven(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    // Casting a double beyond the int64_t range is undefined, so values are clamped a little
    // before the limit of about 9.22e18.
    if (value >= 9.2e18) {
        return INT64_MAX;
    }
    if (value <= -9.2e18) {
        return INT64_MIN;
    }
    return static_cast<int64_t>(std::nearbyint(value));  // the default rounding mode is to even
}

std::optional<int32_t> WholeTextToInt32(std::string_view text) {
    text = base::Trim(text, base::kBlanks);
    const size_t length = NumberPrefixLength(text);
    // Anything left after the number rejects the text: "12x" gives nullopt, while "2.5" passes and
    // becomes 2.
    if (length == 0 || length != text.size()) {
        return std::nullopt;
    }
    const int64_t rounded = RoundHalfEven(ToDouble(text));
    if (rounded < INT32_MIN || rounded > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<int32_t>(rounded);
}

std::optional<int32_t> ParseInt32(std::string_view text) {
    text = base::Trim(text, base::kBlanks);
    // from_chars takes a minus but no plus, so the plus is dropped here; "+-5" keeps its plus and
    // is rejected.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') {
        text.remove_prefix(1);
    }
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string NumberText(double value) {
    if (!std::isfinite(value)) {
        return "0";
    }
    // Whole values print through int64_t; the 1e18 bound keeps the cast in range.
    if (value == std::floor(value) && std::fabs(value) < 1e18) {
        return std::to_string(static_cast<int64_t>(value));
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string text = buffer;
    // "%.15g" turns 0.00001 into "1e-05"; the fixed form "0.000010" is then trimmed to "0.00001".
    if (text.find('e') != std::string::npos) {
        std::snprintf(buffer, sizeof buffer, "%.6f", value);
        text = buffer;
        while (!text.empty() && text.back() == '0') {
            text.pop_back();
        }
        if (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
    }
    return text;
}

}  // namespace tamix
