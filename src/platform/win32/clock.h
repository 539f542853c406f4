#pragma once
#include <memory>

#include "platform/clock.h"

namespace platform {

// Local time from GetLocalTime (the system's time zone); the tick count from GetTickCount64, which
// does not wrap after 49 days as GetTickCount does.
class Win32Clock : public Clock {
  public:
    LocalTime Now() override;
    int64_t TickMs() override;
};

std::unique_ptr<Clock> MakeWin32Clock();

}  // namespace platform
