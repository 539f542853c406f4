#include "randomizer/battle_lines.h"

#include <cmath>
#include <limits>

#include "core/number_text.h"

namespace tamix {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// sign, digits, at most one point; at least one digit.
bool IsPlainNumber(std::string_view text) {
    return !text.empty() && NumberPrefixLength(text) == text.size();
}

}  // namespace

bool IsNumericText(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return IsPlainNumber(text);
}

bool HasWholeValue(std::string_view content) {
    const size_t colon = content.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    std::string_view value = content.substr(colon + 1);
    value = value.substr(0, value.find("//"));
    while (!value.empty() && IsBlank(value.front())) {
        value.remove_prefix(1);
    }
    while (!value.empty() && (IsBlank(value.back()) || value.back() == '\r')) {
        value.remove_suffix(1);
    }
    if (!value.empty() && (value.front() == '-' || value.front() == '+')) {
        value.remove_prefix(1);
    }
    if (value.empty()) {
        return false;
    }
    for (const char c : value) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool IsRuleName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_') {
            return false;
        }
    }
    return true;
}

bool IsRuleBound(std::string_view text) {
    if (text.empty() || text.size() > 9) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (!digit && !(i == 0 && text[i] == '-' && text.size() > 1)) {
            return false;
        }
    }
    return true;
}

bool IsRuleCandidate(std::string_view content) {
    if (content.empty() || content.front() == '/' || content.find(':') == std::string_view::npos) {
        return false;
    }
    return !ImportPath(content).has_value();
}

std::string_view LineName(std::string_view content) {
    return content.substr(0, content.find(':'));
}

std::optional<std::string> OfferedValue(std::string_view content) {
    if (!IsRuleCandidate(content)) {
        return std::nullopt;
    }
    std::string_view value = content.substr(content.find(':') + 1);
    if (value.find(':') != std::string_view::npos) {
        return std::nullopt;
    }
    if (!IsNumericText(value)) {
        return std::nullopt;
    }
    return NumberText(LeadingNumber(value));
}

std::optional<RuleBounds> BoundsOf(std::string_view minText, std::string_view maxText) {
    const double min = LeadingNumber(minText);
    const double max = LeadingNumber(maxText);
    const double lowNumber = max > min ? min : max;
    const double highNumber = max > min ? max : min;
    const int64_t low = RoundHalfEven(lowNumber);
    const int64_t high = RoundHalfEven(highNumber);
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    if (low < kMin || low > kMax || high < kMin || high > kMax || high - low + 1 > kMax) {
        return std::nullopt;
    }
    return RuleBounds{static_cast<int32_t>(low), static_cast<int32_t>(high)};
}

int32_t DrawValue(const RuleBounds& bounds, double r) {
    const int64_t width = int64_t{bounds.high} - bounds.low + 1;
    int64_t value = bounds.low + static_cast<int64_t>(std::floor(r * static_cast<double>(width)));
    // r just below 1 may round the product up to the width itself.
    if (value > bounds.high) {
        value = bounds.high;
    }
    if (value < bounds.low) {
        value = bounds.low;
    }
    return static_cast<int32_t>(value);
}

void BattleEdit::Replace(size_t index, std::string content) {
    replaced_[index] = std::move(content);
}

bool BattleEdit::Changed(size_t file) const {
    for (const auto& [index, content] : replaced_) {
        if (chain_.lines[index].file == file) {
            return true;
        }
    }
    return false;
}

std::string BattleEdit::Content(size_t index) const {
    if (auto found = replaced_.find(index); found != replaced_.end()) {
        return found->second;
    }
    return std::string(chain_.Content(chain_.lines[index]));
}

std::string BattleEdit::FileText(size_t file) const {
    const std::string& bytes = chain_.files[file].bytes;
    std::string text;
    text.reserve(bytes.size() + 64);
    size_t copied = 0;
    for (const auto& [index, content] : replaced_) {
        const ConfLine& line = chain_.lines[index];
        if (line.file != file) {
            continue;
        }
        text.append(bytes, copied, line.offset - copied);
        text.append(content);
        copied = line.offset + line.length;
    }
    text.append(bytes, copied, std::string::npos);
    return text;
}

}  // namespace tamix
