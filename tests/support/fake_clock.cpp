#include "support/fake_clock.h"

namespace tamix::testing {

FakeClock::FakeClock(std::function<int64_t()> tickMs) : tickMs_(std::move(tickMs)) {
    SetNow(2024, 3, 15, 12, 0, 0);
}

int64_t FakeClock::TickMs() {
    return tickMs_ ? tickMs_() : ownTicks_;
}

void FakeClock::SetNow(int year, int month, int day, int hour, int minute, int second) {
    // The week day comes out of the calendar arithmetic.
    base_ = base::AddSeconds(platform::LocalTime{year, month, day, hour, minute, second, 0}, 0);
    baseTick_ = TickMs();
}

platform::LocalTime FakeClock::Now() {
    const int64_t elapsedMs = TickMs() - baseTick_;
    return base::AddSeconds(base_, elapsedMs / 1000);
}

}  // namespace tamix::testing
