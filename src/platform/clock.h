#pragma once
#include <cstdint>
#include <chrono>
#include <ctime>
#include <thread>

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
    // Blocks for a while, as the tick count sees it; a fake clock moves its time on instead.
    virtual void SleepMs(int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace platform
