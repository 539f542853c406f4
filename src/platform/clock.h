#pragma once
#include <cstdint>

namespace platform {

struct LocalTime {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    int WeekDay = 0;  // 0 = Sunday
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime Now() = 0;
    // Milliseconds of a monotonic counter (the tick count).
    virtual int64_t TickMs() = 0;
};

}  // namespace platform
