#pragma once
#include <cstdint>
#include <functional>

#include "platform/clock.h"

namespace tamix::testing {

// Local time that moves with a millisecond tick source (by default the fake's own counter), so that
// advancing a manual scheduler also advances the wall clock.
class FakeClock : public platform::Clock {
  public:
    // tickMs: the tick source; nullptr uses the fake's own counter (moved by AdvanceMs).
    explicit FakeClock(std::function<int64_t()> tickMs = nullptr);

    platform::LocalTime Now() override;
    int64_t TickMs() override;

    // The local time now; it moves on from here with the ticks.
    void SetNow(int year, int month, int day, int hour, int minute, int second);
    void AdvanceMs(int64_t ms) { ownTicks_ += ms; }

  private:
    std::function<int64_t()> tickMs_;
    int64_t ownTicks_ = 0;
    platform::LocalTime base_{};  // the local time at baseTick_
    int64_t baseTick_ = 0;
};

}  // namespace tamix::testing
