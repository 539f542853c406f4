#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/event.h"
#include "controls/timer.h"

namespace controls {

// Owns every Timer and fires their ticks on the caller's thread. Driven by a front end: a poll
// loop or a QTimer calls RunDue when MsUntilNextDue says so and re-arms on ScheduleChanged.
class Scheduler {
  public:
    using Clock = std::function<int64_t()>;

    // clockMs: a monotonic millisecond clock.
    explicit Scheduler(Clock clockMs);
    virtual ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Throws std::invalid_argument when the name is taken.
    Timer& CreateTimer(std::string name, int intervalMs, bool enabled);
    // nullptr when there is none.
    Timer* FindTimer(std::string_view name) const;
    const std::vector<Timer*>& Timers() const { return all_; }

    int64_t NowMs() const { return clock_(); }

    // Fires every tick due by now, earliest first (ties in creation order). A timer whose ticks
    // were missed while the loop was blocked ticks once and keeps its rhythm, as a system timer
    // does. A timer whose handler is running is skipped (a nested loop may call RunDue).
    void RunDue();
    // Milliseconds until the next tick (0 when one is due), nullopt when no timer is armed.
    std::optional<int64_t> MsUntilNextDue() const;

    // How far a timer that starts a fresh interval (enabled, re-timed, re-armed by its own tick) may
    // move its first tick onto a tick of another armed timer, so that timers a little apart tick in
    // one wake-up and stay in step, as coarse system timers do: earlier by a share of its own
    // interval (at least floorMs, at most capMs), later by floorMs at most; a NeverEarly timer only
    // later, by that share. A floor of 0 (the default) keeps every tick exact, and so does an
    // interval that fits in the slack twice.
    struct Coalescing {
        int64_t floorMs = 0;
        int percent = 0;
        int64_t capMs = 0;
    };
    // What the front ends use: 5 % of the interval, from 25 ms up to 500 ms.
    static constexpr Coalescing kCoarse{25, 5, 500};
    void Coalesce(Coalescing coalescing);
    // How far the first tick of a timer with this interval may move; 0 when it stays exact.
    int64_t SlackMs(int64_t intervalMs) const;

    // Raised whenever a timer is enabled, disabled, re-timed or has ticked, and when the watched
    // descriptors change.
    Event<> ScheduleChanged;

    // Descriptors whose readiness is an event on the loop's thread (a server process that ended).
    // The front end's loop polls them beside its own and calls FdReady; a virtual-time scheduler
    // has none polled. One handler per descriptor; UnwatchFd may be called from the handler.
    void WatchFd(int fd, std::function<void()> ready);
    void UnwatchFd(int fd);
    std::vector<int> WatchedFds() const;
    void FdReady(int fd);

    // What a tick handler throws goes here, and the other ticks go on; without one it reaches
    // RunDue's caller.
    using TickFailure = std::function<void(const Timer& timer, const std::string& what)>;
    void OnTickFailure(TickFailure failure) { tickFailure_ = std::move(failure); }

  protected:
    // The earliest due time of an armed timer that is not ticking.
    std::optional<int64_t> NextDueMs() const;
    // Fires the ticks due at or before nowMs.
    void RunDueAt(int64_t nowMs);

  private:
    friend class Timer;
    void Fire(Timer& timer);
    Timer* NextDue(int64_t nowMs) const;
    // The first due time for `timer` starting a fresh interval now: nowPlusInterval, or the nearest
    // tick of another armed timer within its slack.
    int64_t AlignedDue(const Timer& timer, int64_t nowMs, int64_t nowPlusInterval) const;

    Clock clock_;
    TickFailure tickFailure_;
    Coalescing coalescing_;
    std::vector<std::unique_ptr<Timer>> owned_;
    std::vector<Timer*> all_;
    std::vector<std::pair<int, std::function<void()>>> fds_;
};

// Virtual time for tests: nothing ticks until Advance.
class ManualScheduler : public Scheduler {
  public:
    explicit ManualScheduler(int64_t startMs = 0);

    // Moves the clock forward by ms, stopping at each due tick in time order to fire it, so a timer
    // ticks once per interval elapsed. May be called from inside a tick (a nested message loop).
    void Advance(int64_t ms);
    // Advance to the next due tick and fire it (and any due at the same time); false when none is
    // armed.
    bool AdvanceToNextTick();

  private:
    int64_t now_;
};

}  // namespace controls
