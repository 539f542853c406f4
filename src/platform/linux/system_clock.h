#pragma once
#include "platform/clock.h"

namespace platform {

// Local time from localtime_r; the tick count from CLOCK_MONOTONIC.
class SystemClock : public Clock {
  public:
    LocalTime Now() override;
    int64_t TickMs() override;
};

}  // namespace platform
