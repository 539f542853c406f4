/*
 * Turns calendar dates into a running day number and back, and does the date work on that number.
 * ParseLocalDateTime checks the form of the text, then sends the date through both conversions to
 * see whether it exists. AddDays does its sum on the day number, so month ends and leap years need
 * no special case.
 */
#include "randomizer/local_date_time.h"

#include "base/text.h"

namespace tamix {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years run from March here, so a leap day falls at the end of its year. January and February
    // count to the year before: 1970-01-01 becomes year 1969, day 306 of era 4, and 584388 +
    // 135080 - 719468 gives 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil. mp counts months from March as 0, so 10 and 11 are January and
// February and move the year up by one.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// The added 7 keeps days before 1970 in 0 to 6: day -5 gives -1, then 6, a Saturday.
int WeekDayOf(int64_t days) {
    // 1970-01-01 was a Thursday (4, with Sunday 0).
    return static_cast<int>(((days + 4) % 7 + 7) % 7);
}

// The caller must keep at + count inside the text. On false, value may hold the digits read so
// far.
bool Digits(std::string_view text, size_t at, size_t count, int& value) {
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::string LocalDateTimeText(const platform::LocalTime& t) {
    return base::DateTimeText(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
}

std::optional<platform::LocalTime> ParseLocalDateTime(std::string_view text) {
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':') {
        return std::nullopt;
    }
    platform::LocalTime t;
    if (!Digits(text, 0, 4, t.Year) || !Digits(text, 5, 2, t.Month) || !Digits(text, 8, 2, t.Day) ||
        !Digits(text, 11, 2, t.Hour) || !Digits(text, 14, 2, t.Minute) || !Digits(text, 17, 2, t.Second)) {
        return std::nullopt;
    }
    if (t.Month < 1 || t.Month > 12 || t.Day < 1 || t.Hour > 23 || t.Minute > 59 || t.Second > 60) {
        return std::nullopt;
    }
    const int64_t days = DaysFromCivil(t.Year, t.Month, t.Day);
    int y = 0, m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    // The length of the month is tested by this round trip: 2023-02-29 comes back as 2023-03-01
    // and is refused.
    if (y != t.Year || m != t.Month || d != t.Day) {
        return std::nullopt;  // 31 April and the like
    }
    t.WeekDay = WeekDayOf(days);
    return t;
}

platform::LocalTime AddDays(const platform::LocalTime& t, int64_t days) {
    platform::LocalTime moved = t;
    const int64_t day = DaysFromCivil(t.Year, t.Month, t.Day) + days;
    CivilFromDays(day, moved.Year, moved.Month, moved.Day);
    moved.WeekDay = WeekDayOf(day);
    return moved;
}

int IsoWeekDay(const platform::LocalTime& t) {
    return t.WeekDay == 0 ? 7 : t.WeekDay;
}

// WeekDay is not compared, so a time whose weekday was left unset still matches.
bool SameDay(const platform::LocalTime& a, const platform::LocalTime& b) {
    return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day;
}

bool SameHour(const platform::LocalTime& a, const platform::LocalTime& b) {
    return SameDay(a, b) && a.Hour == b.Hour;
}

bool SameMinute(const platform::LocalTime& a, const platform::LocalTime& b) {
    return SameHour(a, b) && a.Minute == b.Minute;
}

}  // namespace tamix
