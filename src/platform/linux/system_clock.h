#pragma once
#include "platform/clock.h"

namespace platform {

// Local time from the system's time zone; the tick count from CLOCK_MONOTONIC.
class SystemClock : public Clock {
  public:
    LocalTime Now() override;
    int64_t TickMs() override;
};

}  // namespace platform
