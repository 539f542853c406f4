/*
 * Turns a value's text into display text under a format string. FormatValue tries the case formats
 * first, then lets the shape of the value choose: date text goes to FormatDateTime, a finite
 * number goes through ParseNumberPattern to FormatNumber, and a value that fits neither comes back
 * unchanged. Numbers are laid out from decimal digits that DecimalDigits rounds beforehand, so the
 * layout code does no rounding itself. FormatDateTime indexes its name tables without checks and
 * so needs a DateTime whose ranges ReadsAsDateTime has already checked. The functions share only
 * constant tables.
 */
#include "docstore/template_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/text.h"
#include "docstore/name_or_index.h"

namespace docstore::templates {

namespace {

// Only the first character of the whole text is raised; a full stop starts nothing new, so "hELLO.
// bYE" becomes "Hello. bye".
std::string SentenceCase(std::string_view text) {
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = i == 0 ? base::UpperChar(out[i]) : base::LowerChar(out[i]);
    }
    return out;
}

std::string TitleCase(std::string_view text) {
    std::string out(text);
    bool wordStart = true;
    for (char& c : out) {
        c = wordStart ? base::UpperChar(c) : base::LowerChar(c);
        // Only a blank starts a new word: "ann-marie o'neil" becomes "Ann-marie O'neil", and a tab
        // or line break does not count either.
        wordStart = c == ' ';
    }
    return out;
}

// ---- numbers

enum class NumberToken { Zero, Hash, Point, Comma, Percent, Literal };
// One element of a number pattern; `literal` has a meaning only when the kind is Literal.
struct NumberPiece {
    NumberToken kind;
    char literal = 0;
};

std::vector<NumberPiece> ParseNumberPattern(std::string_view pattern) {
    std::vector<NumberPiece> pieces;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // A backslash makes the next character literal, so a digit sign or percent sign can be
        // printed without its effect. A backslash that ends the pattern is dropped.
        if (c == '\\') {
            if (i + 1 < pattern.size()) {
                pieces.push_back({NumberToken::Literal, pattern[++i]});
            }
            continue;
        }
        switch (c) {
            case '0':
                pieces.push_back({NumberToken::Zero});
                break;
            case '#':
                pieces.push_back({NumberToken::Hash});
                break;
            case '.':
                pieces.push_back({NumberToken::Point});
                break;
            case ',':
                pieces.push_back({NumberToken::Comma});
                break;
            case '%':
                pieces.push_back({NumberToken::Percent});
                break;
            default:
                pieces.push_back({NumberToken::Literal, c});
                break;
        }
    }
    return pieces;
}

bool IsPlaceholder(const NumberPiece& piece) {
    return piece.kind == NumberToken::Zero || piece.kind == NumberToken::Hash;
}

// The magnitude as decimal digits rounded half away from zero to `places` fraction digits, read from the
// 15 significant digits a double holds, so 2.345 rounds as it reads.
void DecimalDigits(double magnitude, size_t places, std::string& whole, std::string& fraction) {
    // `whole` comes back without leading zeros, and empty for a magnitude that rounds below 1;
    // `fraction` comes back with exactly `places` digits. FormatNumber relies on both.
    whole.clear();
    fraction.clear();
    if (magnitude == 0) {
        fraction.assign(places, '0');
        return;
    }
    // For 2.345 the buffer holds "2.34500000000000e+00": the mantissa becomes "234500000000000"
    // and the point falls after 1 digit. With 2 places, 3 digits are kept, the next one is 5, and
    // "234" goes up to "235", read as 2 and 35.
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.14e", magnitude);
    std::string mantissa;
    const char* p = buffer.data();
    for (; *p != 'e' && *p != '\0'; ++p) {
        if (*p >= '0' && *p <= '9') {
            mantissa += *p;
        }
    }
    const long exponent = (*p == 'e') ? std::strtol(p + 1, nullptr, 10) : 0;
    const long point = exponent + 1;  // digits before the decimal point
    std::string digits;
    size_t wholeCount = 0;
    // A magnitude below 0.1 needs its zeros after the point put back: 0.05 has exponent -2, so
    // point is -1 and one 0 goes before the mantissa, with no whole digits.
    if (point <= 0) {
        digits.assign(static_cast<size_t>(-point), '0');
        digits += mantissa;
    } else {
        digits = mantissa;
        // Beyond 15 whole digits the rest are filled with zeros: 1e20 has its point after 21
        // digits, so 6 zeros are added.
        if (static_cast<size_t>(point) > digits.size()) {
            digits.append(static_cast<size_t>(point) - digits.size(), '0');
        }
        wholeCount = static_cast<size_t>(point);
    }
    const size_t keep = wholeCount + places;
    if (digits.size() > keep) {
        const bool roundUp = digits[keep] >= '5';
        digits.resize(keep);
        if (roundUp) {
            // The carry runs left through the nines. If it leaves the front, a new leading 1 makes
            // the whole part one digit longer: 9.99 to 1 place goes from "99" to "100", read as 10
            // and 0. The same branch turns 0.6 with no places into 1, where no digit was kept at
            // all.
            size_t i = keep;
            while (i > 0 && digits[i - 1] == '9') {
                digits[--i] = '0';
            }
            if (i == 0) {
                digits.insert(digits.begin(), '1');
                ++wholeCount;
            } else {
                ++digits[i - 1];
            }
        }
    } else {
        digits.append(keep - digits.size(), '0');
    }
    whole = digits.substr(0, wholeCount);
    fraction = digits.substr(wholeCount);
    const size_t firstNonZero = whole.find_first_not_of('0');
    whole = firstNonZero == std::string::npos ? std::string() : whole.substr(firstNonZero);
}

std::string FormatNumber(double number, const std::vector<NumberPiece>& pieces) {
    // The first point splits the pattern, and pieces.size() stands for "no point". Later points
    // are printed as ordinary characters.
    size_t pointAt = pieces.size();
    bool percent = false;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].kind == NumberToken::Point && pointAt == pieces.size()) {
            pointAt = i;
        }
        percent = percent || pieces[i].kind == NumberToken::Percent;
    }
    // The scaling happens once, however many percent signs there are and wherever they stand: 0.25
    // with "0%" gives "25%".
    if (percent) {
        number *= 100;
    }
    // Grouping: a comma with a digit placeholder on each side, left of the point.
    bool grouping = false;
    // Both start at pointAt, meaning "none found", so the later loops over the left side need no
    // separate test.
    size_t firstPlaceholder = pointAt;
    size_t firstZero = pointAt;
    for (size_t i = 0; i < pointAt; ++i) {
        if (IsPlaceholder(pieces[i])) {
            firstPlaceholder = std::min(firstPlaceholder, i);
            if (pieces[i].kind == NumberToken::Zero) {
                firstZero = std::min(firstZero, i);
            }
        } else if (pieces[i].kind == NumberToken::Comma && firstPlaceholder < i) {
            for (size_t j = i + 1; j < pointAt; ++j) {
                if (IsPlaceholder(pieces[j])) {
                    grouping = true;
                    break;
                }
            }
        }
    }
    // Counts the places to round to and, apart from that, the places up to the last 0 placeholder,
    // which show even when their digit is zero.
    size_t fractionPlaces = 0;
    size_t lastFractionZero = 0;  // places that must show
    for (size_t i = pointAt + 1; i < pieces.size(); ++i) {
        if (IsPlaceholder(pieces[i])) {
            ++fractionPlaces;
            if (pieces[i].kind == NumberToken::Zero) {
                lastFractionZero = fractionPlaces;
            }
        }
    }
    std::string whole;
    std::string fraction;
    DecimalDigits(std::fabs(number), fractionPlaces, whole, fraction);
    // Trailing zeros under # placeholders are dropped, but not past the last 0 placeholder: with
    // "0.0##", 2.5 has fraction "500" and shows 1 place, while 2.25 has "250" and shows 2.
    size_t shownFraction = lastFractionZero;
    for (size_t k = fraction.size(); k > shownFraction; --k) {
        if (fraction[k - 1] != '0') {
            shownFraction = k;
            break;
        }
    }
    // Left of the point: pad to the leftmost 0 placeholder, then fill placeholders from the right.
    size_t mandatory = 0;
    // Each placeholder from the leftmost 0 to the point demands a digit, a # among them too: "0##"
    // prints 7 as "007". Without a 0 nothing is padded, so "#.##" prints 0.5 as ".5".
    for (size_t i = firstZero; i < pointAt; ++i) {
        mandatory += IsPlaceholder(pieces[i]) ? 1 : 0;
    }
    if (whole.size() < mandatory) {
        whole.insert(0, mandatory - whole.size(), '0');
    }
    std::string left;  // built backwards
    size_t remaining = whole.size();
    size_t emitted = 0;
    auto emitDigit = [&](char digit) {
        // The comma goes in before the next digit because the text is reversed later. Counting
        // digits alone keeps literals from shifting the groups.
        if (grouping && emitted > 0 && emitted % 3 == 0) {
            left += ',';
        }
        left += digit;
        ++emitted;
    };
    for (size_t i = pointAt; i-- > 0;) {
        const NumberPiece& piece = pieces[i];
        if (IsPlaceholder(piece)) {
            // The leftmost placeholder takes all digits still left, so a number wider than its
            // pattern is not cut: 12345 with "00-00" gives "123-45".
            if (i == firstPlaceholder) {
                while (remaining > 0) {
                    emitDigit(whole[--remaining]);
                }
            } else if (remaining > 0) {
                emitDigit(whole[--remaining]);
            }
        } else if (piece.kind == NumberToken::Comma) {
            // With grouping on, the commas of the pattern only switch it on and their own
            // positions are ignored; otherwise they print where they stand.
            if (!grouping) {
                left += ',';
            }
        } else if (piece.kind == NumberToken::Percent) {
            left += '%';
        } else if (piece.kind == NumberToken::Literal) {
            left += piece.literal;
        }
    }
    std::string out(left.rbegin(), left.rend());
    // The point goes away with the last fraction digit: 3 with "0.##" gives "3", not "3.".
    if (pointAt < pieces.size() && shownFraction > 0) {
        out += '.';
    }
    size_t place = 0;
    for (size_t i = pointAt + 1; i < pieces.size(); ++i) {
        const NumberPiece& piece = pieces[i];
        if (IsPlaceholder(piece)) {
            if (place < shownFraction) {
                out += fraction[place];
            }
            // `place` moves on even when the digit is hidden, so it stays in step with `fraction`.
            // Literals print either way, which keeps a unit written after the digits.
            ++place;
        } else if (piece.kind == NumberToken::Point || piece.kind == NumberToken::Literal) {
            out += piece.kind == NumberToken::Point ? '.' : piece.literal;
        } else {
            out += piece.kind == NumberToken::Comma ? ',' : '%';
        }
    }
    // The sign follows the digits shown, not the number: -0.001 with "0.00" gives "0.00". It goes
    // before everything, literals included, so -5 with "$0" gives "-$5".
    const bool allZero = whole.find_first_not_of('0') == std::string::npos &&
                         fraction.substr(0, shownFraction).find_first_not_of('0') == std::string::npos;
    if (number < 0 && !allZero) {
        out.insert(out.begin(), '-');
    }
    return out;
}

// ---- dates

constexpr std::array<const char*, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonthNames = {"January",   "February", "March",    "April",
                                                     "May",       "June",     "July",     "August",
                                                     "September", "October",  "November", "December"};

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table directly.
int DaysInMonth(int year, int month) {
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[static_cast<size_t>(month - 1)];
}

int DayOfYear(int year, int month, int day) {
    int total = day - 1;
    for (int m = 1; m < month; ++m) {
        total += DaysInMonth(year, m);
    }
    return total;  // 0-based
}

// Accepts digits alone, no sign or blank. On false, `value` may hold part of a number and must not
// be used.
bool ReadDigits(std::string_view text, size_t at, size_t count, int& value) {
    if (at + count > text.size()) {
        return false;
    }
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

std::string TwoDigits(int value) {
    std::string out = std::to_string(value);
    return out.size() < 2 ? "0" + out : out;
}

enum class DateToken {
    None,
    Year4,
    Year2,
    MonthName,
    MonthShort,
    Month2,
    Month1,
    DayName,
    DayShort,
    Day2,
    Day1,
    Hour2,
    Hour1,
    Minute2,
    Minute1,
    Second2,
    Second1,
    Week,
    Weekday
};

struct DateTokenText {
    const char* text;
    DateToken token;
};

// Longest first, so "mmmm" is not read as "mm" twice.
constexpr std::array<DateTokenText, 18> kDateTokens = {{
    {"yyyy", DateToken::Year4},
    {"yy", DateToken::Year2},
    {"mmmm", DateToken::MonthName},
    {"mmm", DateToken::MonthShort},
    {"mm", DateToken::Month2},
    {"m", DateToken::Month1},
    {"dddd", DateToken::DayName},
    {"ddd", DateToken::DayShort},
    {"dd", DateToken::Day2},
    {"d", DateToken::Day1},
    {"hh", DateToken::Hour2},
    {"h", DateToken::Hour1},
    {"nn", DateToken::Minute2},
    {"n", DateToken::Minute1},
    {"ss", DateToken::Second2},
    {"s", DateToken::Second1},
    {"ww", DateToken::Week},
    {"w", DateToken::Weekday},
}};

// The match is case-sensitive. When no token fits, `length` is 1, so the caller copies one
// character and moves on.
DateToken DateTokenAt(std::string_view pattern, size_t at, size_t& length) {
    for (const DateTokenText& candidate : kDateTokens) {
        const std::string_view text(candidate.text);
        if (pattern.substr(at, text.size()) == text) {
            length = text.size();
            return candidate.token;
        }
    }
    length = 1;
    return DateToken::None;
}

// Lets FormatValue leave a date unchanged under a pattern such as "0.00", which would otherwise
// print as bare text. Escaped letters do not count as tokens.
bool HasDateToken(std::string_view pattern) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\') {
            ++i;
            continue;
        }
        size_t length = 0;
        if (DateTokenAt(pattern, i, length) != DateToken::None) {
            return true;
        }
    }
    return false;
}

std::string FormatDateTime(const DateTime& at, std::string_view pattern) {
    std::string out;
    // Set by an hour token and cleared by the next token of another kind; plain characters leave
    // it alone. It decides whether "m" means month or minute: 2024-03-05 14:07:09 with "hh:mm
    // dd/mm" gives "14:07 05/03".
    bool afterHour = false;
    const int weekday = DayOfWeek(at.year, at.month, at.day);
    for (size_t i = 0; i < pattern.size();) {
        // Letters that are also tokens need the escape to print as text: "dd \de mmmm" gives "05
        // de March" for 2024-03-05.
        if (pattern[i] == '\\') {
            if (i + 1 < pattern.size()) {
                out += pattern[i + 1];
            }
            i += 2;
            continue;
        }
        size_t length = 1;
        DateToken token = DateTokenAt(pattern, i, length);
        if (afterHour && token == DateToken::Month2) {
            token = DateToken::Minute2;
        } else if (afterHour && token == DateToken::Month1) {
            token = DateToken::Minute1;
        }
        if (token != DateToken::None) {
            afterHour = token == DateToken::Hour2 || token == DateToken::Hour1;
        }
        switch (token) {
            case DateToken::None:
                out += pattern[i];
                break;
            case DateToken::Year4:
                out += std::to_string(at.year);
                break;
            case DateToken::Year2:
                out += TwoDigits(at.year % 100);
                break;
            case DateToken::MonthName:
                out += kMonthNames[static_cast<size_t>(at.month - 1)];
                break;
            case DateToken::MonthShort:
                out += std::string_view(kMonthNames[static_cast<size_t>(at.month - 1)]).substr(0, 3);
                break;
            case DateToken::Month2:
                out += TwoDigits(at.month);
                break;
            case DateToken::Month1:
                out += std::to_string(at.month);
                break;
            case DateToken::DayName:
                out += kDayNames[static_cast<size_t>(weekday)];
                break;
            case DateToken::DayShort:
                out += std::string_view(kDayNames[static_cast<size_t>(weekday)]).substr(0, 3);
                break;
            case DateToken::Day2:
                out += TwoDigits(at.day);
                break;
            case DateToken::Day1:
                out += std::to_string(at.day);
                break;
            case DateToken::Hour2:
                out += TwoDigits(at.hour);
                break;
            case DateToken::Hour1:
                out += std::to_string(at.hour);
                break;
            case DateToken::Minute2:
                out += TwoDigits(at.minute);
                break;
            case DateToken::Minute1:
                out += std::to_string(at.minute);
                break;
            case DateToken::Second2:
                out += TwoDigits(at.second);
                break;
            case DateToken::Second1:
                out += std::to_string(at.second);
                break;
            case DateToken::Weekday:
                out += std::to_string(weekday + 1);
                break;
            case DateToken::Week: {
                // Week 1 starts on January 1 and each Sunday opens the next one, which differs
                // from ISO weeks. In 2024 January 1 is a Monday (1): January 6 gives (5 + 1) / 7 +
                // 1 = 1 and January 7 gives (6 + 1) / 7 + 1 = 2. A leap year that starts on a
                // Saturday reaches 54.
                const int jan1 = DayOfWeek(at.year, 1, 1);
                out += std::to_string((DayOfYear(at.year, at.month, at.day) + jan1) / 7 + 1);
                break;
            }
        }
        i += length;
    }
    return out;
}

}  // namespace

// Returns 0 for Sunday to 6 for Saturday, the order of kDayNames.
int DayOfWeek(int year, int month, int day) {
    // Days from 1970-01-01 (a Thursday) by the civil-calendar formula.
    const int y = month <= 2 ? year - 1 : year;
    // Integer division cuts toward zero, so a negative year is shifted first to round down.
    // January of year 0 needs this, as it counts as year -1.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Years run from March (0) to February (11), which puts the leap day last, where it cannot
    // shift the months before it.
    const int mp = (month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = static_cast<long>(era) * 146097 + doe - 719468;
    // Day 0 is a Thursday, hence the 4; the added 7 keeps days before 1970 from giving a negative
    // result: day -1 gives (-1 + 7 + 4) % 7 = 3, a Wednesday.
    const long weekday = (days % 7 + 7 + 4) % 7;
    return static_cast<int>(weekday);
}

// Accepts just "yyyy-mm-dd" and "yyyy-mm-dd hh:mm:ss", with a blank between date and time. `out`
// is written only on success.
bool ReadsAsDateTime(std::string_view text, DateTime& out) {
    DateTime at;
    if (text.size() != 10 && text.size() != 19) {
        return false;
    }
    if (!ReadDigits(text, 0, 4, at.year) || text[4] != '-' || !ReadDigits(text, 5, 2, at.month) ||
        text[7] != '-' || !ReadDigits(text, 8, 2, at.day)) {
        return false;
    }
    // The month is tested before DaysInMonth uses it as an index, so these conditions must keep
    // their order.
    if (at.month < 1 || at.month > 12 || at.day < 1 || at.day > DaysInMonth(at.year, at.month)) {
        return false;
    }
    if (text.size() == 19) {
        if (text[10] != ' ' || !ReadDigits(text, 11, 2, at.hour) || text[13] != ':' ||
            !ReadDigits(text, 14, 2, at.minute) || text[16] != ':' || !ReadDigits(text, 17, 2, at.second)) {
            return false;
        }
        if (at.hour > 23 || at.minute > 59 || at.second > 59) {
            return false;
        }
    }
    out = at;
    return true;
}

std::string FormatValue(std::string_view value, std::string_view format) {
    // Three letters decide, so "upp" and "upper" act alike. The comparison is case-sensitive;
    // EvaluateFieldTag lower-cases the attribute before its argument arrives here.
    const std::string_view kind = format.substr(0, 3);
    if (kind == "sen") {
        return SentenceCase(value);
    }
    if (kind == "tit") {
        return TitleCase(value);
    }
    if (kind == "upp" || kind == "low") {
        std::string out(value);
        for (char& c : out) {
            c = kind == "upp" ? base::UpperChar(c) : base::LowerChar(c);
        }
        return out;
    }
    DateTime at;
    if (ReadsAsDateTime(value, at)) {
        return HasDateToken(format) ? FormatDateTime(at, format) : std::string(value);
    }
    double number = 0;
    // Infinity and NaN are turned away because DecimalDigits would find no digits in their printed
    // form.
    if (ReadsAsNumber(value, number) && std::isfinite(number)) {
        const std::vector<NumberPiece> pieces = ParseNumberPattern(format);
        // A pattern without a digit placeholder would lose the number and print only its other
        // characters, so the value is returned as it is: 12.5 with "%" stays "12.5".
        for (const NumberPiece& piece : pieces) {
            if (IsPlaceholder(piece)) {
                return FormatNumber(number, pieces);
            }
        }
    }
    return std::string(value);
}

}  // namespace docstore::templates
