#pragma once
#include <cstdint>

#include "base/local_time.h"

namespace platform {

using LocalTime = base::LocalTime;

class Clock {
  public:
    virtual ~Clock() = default;
    virtual LocalTime Now() = 0;
    // Milliseconds of a monotonic counter (the tick count).
    virtual int64_t TickMs() = 0;
};

}  // namespace platform
