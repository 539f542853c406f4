#pragma once
#include <cstdint>
#include <ctime>

#include "base/local_time.h"

namespace platform {

using LocalTime = base::LocalTime;

// The fields of a broken-down C time.
inline LocalTime FromTm(const std::tm& parts) {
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

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime Now() = 0;
    // Milliseconds of a monotonic counter (the tick count).
    virtual int64_t TickMs() = 0;
};

}  // namespace platform
