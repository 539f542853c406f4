#include "controls/timer.h"

#include <algorithm>

#include "controls/scheduler.h"

namespace controls {

Timer::Timer(Scheduler& scheduler, std::string name, int intervalMs, bool enabled, int64_t sequence)
    : scheduler_(scheduler),
      name_(std::move(name)),
      interval_(std::max(intervalMs, 0)),
      enabled_(enabled),
      sequence_(sequence) {
    if (enabled_)
        Restart();
}

void Timer::Restart() {
    const int64_t now = scheduler_.NowMs();
    due_ = scheduler_.AlignedDue(*this, now, now + interval_);
    ++generation_;
}

void Timer::Interval(int ms) {
    ms = std::max(ms, 0);
    if (ms == interval_)
        return;
    interval_ = ms;
    if (enabled_)
        Restart();
    scheduler_.ScheduleChanged();
}

void Timer::Enabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (enabled_) {
        Restart();
    } else {
        ++generation_;
    }
    scheduler_.ScheduleChanged();
}

}  // namespace controls
