#pragma once

#include <cstdint>
#include <string>

#include "controls/event.h"

namespace controls {

class Scheduler;

// A window timer, owned by its Scheduler. An interval of 0 never ticks.
class Timer {
  public:
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    const std::string& Name() const { return name_; }
    int Interval() const { return interval_; }
    // Changing the interval of an enabled timer starts a fresh interval. Negative counts as 0.
    void Interval(int ms);
    bool Enabled() const { return enabled_; }
    // Enabling a disabled timer starts a fresh interval; enabling an enabled one changes nothing.
    void Enabled(bool enabled);
    // True while its Tick handlers run; it does not tick again until they return.
    bool Ticking() const { return ticking_; }
    // Scheduler time of the next tick; meaningful only while enabled with an interval.
    int64_t DueMs() const { return due_; }
    // A wait that must be over before the tick (one the operator chose): coalescing may move its
    // first tick later, never earlier.
    void NeverEarly(bool on) { neverEarly_ = on; }
    bool NeverEarly() const { return neverEarly_; }

    Event<> Tick;

  private:
    friend class Scheduler;
    Timer(Scheduler& scheduler, std::string name, int intervalMs, bool enabled, int64_t sequence);
    void Restart();
    bool Armed() const { return enabled_ && interval_ > 0; }

    Scheduler& scheduler_;
    std::string name_;
    int interval_ = 0;
    bool enabled_ = false;
    bool ticking_ = false;
    bool neverEarly_ = false;
    int64_t due_ = 0;
    int64_t sequence_ = 0;     // creation order, to break ties
    uint64_t generation_ = 0;  // bumped by every restart
};

}  // namespace controls
