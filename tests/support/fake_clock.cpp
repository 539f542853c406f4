#include "support/fake_clock.h"

#include <ctime>

namespace tamix::testing {

FakeClock::FakeClock(std::function<int64_t()> tickMs) : tickMs_(std::move(tickMs)) {
    SetNow(2024, 3, 15, 12, 0, 0);
}

int64_t FakeClock::TickMs() {
    return tickMs_ ? tickMs_() : ownTicks_;
}

void FakeClock::SetNow(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    baseSeconds_ = int64_t{timegm(&parts)};
    baseTick_ = TickMs();
}

platform::LocalTime FakeClock::Now() {
    const int64_t elapsedMs = TickMs() - baseTick_;
    const std::time_t seconds = baseSeconds_ + elapsedMs / 1000;
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    return platform::FromTm(parts);
}

}  // namespace tamix::testing
