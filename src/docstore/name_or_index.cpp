/*
 * Decides whether a lookup key is a position or a name. The text constructors share FromText,
 * which asks ReadsAsNumber and then either clamps the number to an index or keeps the text
 * unchanged as the name; numeric keys go straight to Clamp.
 */
#include "docstore/name_or_index.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace docstore {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

bool ReadsAsNumber(std::string_view text, double& value) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
    std::string_view core = text.substr(begin, end - begin);
    bool negative = false;
    if (!core.empty() && (core[0] == '+' || core[0] == '-')) {
        negative = core[0] == '-';
        core.remove_prefix(1);
    }
    // Validate the shape ourselves so that "inf", "nan" and hex forms stay names.
    size_t i = 0;
    size_t digits = 0;
    while (i < core.size() && IsDigit(core[i])) {
        ++i;
        ++digits;
    }
    if (i < core.size() && core[i] == '.') {
        ++i;
        while (i < core.size() && IsDigit(core[i])) {
            ++i;
            ++digits;
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" are numbers, "." and "-" are
    // names.
    if (digits == 0) {
        return false;
    }
    if (i < core.size() && (core[i] == 'e' || core[i] == 'E')) {
        size_t j = i + 1;
        if (j < core.size() && (core[j] == '+' || core[j] == '-')) {
            ++j;
        }
        size_t expDigits = 0;
        while (j < core.size() && IsDigit(core[j])) {
            ++j;
            ++expDigits;
        }
        // An exponent mark needs digits after it, so "1e" stays a name while "1e2" is position
        // 100.
        if (expDigits == 0) {
            return false;
        }
        i = j;
    }
    if (i != core.size()) {
        return false;
    }
    double parsed = 0;
    // from_chars takes no leading "+", which is why the sign was cut off above and is applied
    // again at the end.
    auto [ptr, ec] = std::from_chars(core.data(), core.data() + core.size(), parsed);
    // A number too large for a double, such as "1e999", becomes infinity, which Clamp then turns
    // into the highest position.
    if (ec == std::errc::result_out_of_range) {
        parsed = std::numeric_limits<double>::infinity();
    } else if (ec != std::errc() || ptr != core.data() + core.size()) {
        return false;
    }
    value = negative ? -parsed : parsed;
    return true;
}

int32_t NameOrIndex::Clamp(double position) {
    // NaN would fail both range tests below and reach the cast, so it is mapped to a negative
    // position here.
    if (std::isnan(position)) {
        return std::numeric_limits<int32_t>::min();
    }
    // 2.5 gives 2 and 3.5 gives 4; -0.5 gives 0 and so is not a negative position.
    double rounded = std::nearbyint(position);  // default rounding: a half goes to the even neighbour
    // The range is tested before the cast because converting a double outside int32_t is undefined
    // behaviour.
    if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(rounded);
}

NameOrIndex::NameOrIndex(double position) : isIndex_(true), index_(Clamp(position)) {}

NameOrIndex::NameOrIndex(const char* text) {
    FromText(text ? std::string_view(text) : std::string_view());
}

NameOrIndex::NameOrIndex(const std::string& text) {
    FromText(text);
}

NameOrIndex::NameOrIndex(std::string_view text) {
    FromText(text);
}

void NameOrIndex::FromText(std::string_view text) {
    double number = 0;
    if (ReadsAsNumber(text, number)) {
        isIndex_ = true;
        index_ = Clamp(number);
    } else {
        isIndex_ = false;
        name_.assign(text);
    }
}

}  // namespace docstore
