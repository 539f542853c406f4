#pragma once

#include <cstdint>
#include <ctime>

namespace base {

// A date and time on the wall clock of this machine's time zone.
struct LocalTime {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    int WeekDay = 0;  // 0 = Sunday
};

// The C library's broken-down time as a LocalTime (each system's LocalTimeAt fills a std::tm its way).
inline LocalTime LocalTimeOfParts(const std::tm& parts) {
    LocalTime t;
    t.Year = parts.tm_year + 1900;
    t.Month = parts.tm_mon + 1;
    t.Day = parts.tm_mday;
    t.Hour = parts.tm_hour;
    t.Minute = parts.tm_min;
    t.Second = parts.tm_sec;
    t.WeekDay = parts.tm_wday;
    return t;
}

// The local time of a moment given in seconds since the epoch, in the system's time zone.
LocalTime LocalTimeAt(std::int64_t epochSeconds);
// The local time now.
LocalTime LocalTimeNow();

// The same wall-clock time moved by seconds (negative: back), by calendar arithmetic alone: a change
// of the time zone's offset in between (summer time) is not foreseen. Fields out of their range
// (a 60th second, a 31st of April) carry over as a C library's normalisation does; the weekday follows.
LocalTime AddSeconds(const LocalTime& time, std::int64_t seconds);

}  // namespace base
