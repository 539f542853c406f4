#include "platform/linux/system_clock.h"

#include <ctime>

namespace platform {

LocalTime SystemClock::Now() {
    return base::LocalTimeNow();
}

int64_t SystemClock::TickMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace platform
