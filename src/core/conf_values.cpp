#include "core/conf_values.h"

#include "base/text.h"

namespace tamix {

namespace {

// The blanks atoi skips before a number.
constexpr std::string_view kNumberBlanks = " \t\v\f\r\n";

}  // namespace

ConfPort ReadConfPort(const std::optional<std::string>& value) {
    ConfPort result;
    if (!value) {
        return result;
    }
    std::string_view text = *value;
    const size_t start = text.find_first_not_of(kNumberBlanks);
    text.remove_prefix(start == std::string_view::npos ? text.size() : start);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int64_t number = 0;
    size_t digits = 0;
    bool huge = false;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        if (number <= 0xFFFFFFFFLL) {
            number = number * 10 + (text[digits] - '0');
        } else {
            huge = true;
        }
    }
    if (digits == 0) {
        result.reading = PortReading::NotANumber;
        return result;
    }
    if (negative) {
        number = -number;
    }
    if (!huge && number >= INT32_MIN && number <= INT32_MAX) {
        result.port = static_cast<int32_t>(number);
    }
    result.reading = number >= 1 && number <= 65535 && !huge ? PortReading::Read : PortReading::OutOfRange;
    return result;
}

std::string ConfText(std::string_view value) {
    const size_t start = value.find_first_not_of(kNumberBlanks);
    value.remove_prefix(start == std::string_view::npos ? value.size() : start);
    return std::string(base::Trim(value.substr(0, value.find_first_of("\r\n")), base::kBlanks));
}

std::string ConfHost(std::string_view value) {
    return ConfText(value);
}

std::string ProbeAddress(const std::optional<std::string>& bindIp,
                         const std::optional<std::string>& announced) {
    if (bindIp) {
        const std::string bind = ConfHost(*bindIp);
        if (!bind.empty() && bind != "0.0.0.0") {
            return bind;
        }
    }
    if (announced) {
        const std::string host = ConfHost(*announced);
        if (!host.empty()) {
            return host;
        }
    }
    return "127.0.0.1";
}

}  // namespace tamix
