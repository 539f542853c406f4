#include <ctime>

#include "base/local_time.h"

namespace base {

LocalTime LocalTimeAt(std::int64_t epochSeconds) {
    const std::time_t when{epochSeconds};
    std::tm parts{};
    ::localtime_r(&when, &parts);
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
