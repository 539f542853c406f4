#include <ctime>

#include "base/local_time.h"

namespace base {

// The C runtime's local time: the system's time zone, or TZ where the environment sets one.
LocalTime LocalTimeAt(std::int64_t epochSeconds) {
    const __time64_t when{epochSeconds};
    std::tm parts{};
    ::_localtime64_s(&parts, &when);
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

}  // namespace base
