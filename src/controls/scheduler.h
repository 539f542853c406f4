#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/waitable.h"
#include "controls/event.h"
#include "controls/timer.h"

namespace controls {

// What a watch waits for, and what its callback is told came. Closed comes without being asked: an
// error or hang-up on the waitable, or one closed while it was watched.
enum class Readiness : unsigned { None = 0, Readable = 1, Writable = 2, Closed = 4 };
constexpr Readiness operator|(Readiness a, Readiness b) {
    return static_cast<Readiness>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr Readiness operator&(Readiness a, Readiness b) {
    return static_cast<Readiness>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr bool Has(Readiness set, Readiness flag) {
    return (set & flag) != Readiness::None;
}

// The launcher's event loop: owns every Timer, the calls for later and the watched waitables, and
// runs their callbacks on the caller's thread. Driven by a front end: a poll loop or a QTimer calls
// RunDue when MsUntilNextDue says so, waits on Watches() and calls Ready, and re-arms on
// ScheduleChanged.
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

    // Raised whenever a timer is enabled, disabled, re-timed or has ticked, a call for later is added
    // or has come, and when the watches change.
    Event<> ScheduleChanged;

    // Calls `due` once when ms have passed on this scheduler's clock; returns the id to cancel it with.
    using CallId = uint64_t;
    CallId CallAfter(int64_t ms, std::function<void()> due);
    void CancelCall(CallId id);

    // Waitables whose readiness is an event on the loop's thread (a server process that ended, a
    // socket, the signal pipe). One watch per waitable: watching it again replaces the callback and
    // what it waits for. The callback is told what came and is not called again while it runs (a
    // nested loop leaves it out of Watches()); it may unwatch its own waitable. Unwatch before the
    // waitable is closed.
    using WatchCallback = std::function<void(Readiness happened)>;
    void Watch(base::Waitable waitable, Readiness wanted, WatchCallback ready);
    // Readable, for a callback that needs no more than that.
    void Watch(base::Waitable waitable, std::function<void()> ready);
    // Changes what a watch waits for (a socket with answers to write wants Writable too).
    void Want(base::Waitable waitable, Readiness wanted);
    void Unwatch(base::Waitable waitable);
    bool Watched(base::Waitable waitable) const;
    struct WatchEntry {
        base::Waitable waitable;
        Readiness wanted;
    };
    // What the driver waits on now: every watch whose callback is not running, the one served last
    // at the end.
    std::vector<WatchEntry> Watches() const;
    // The driver (or a test) tells that the waitable is ready; nothing when it is not watched or its
    // callback runs already.
    void Ready(base::Waitable waitable, Readiness happened);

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
    struct WatchRecord {
        base::Waitable waitable;
        Readiness wanted;
        WatchCallback ready;
        bool running = false;
    };
    struct Call {
        CallId id;
        int64_t dueMs;
        std::function<void()> due;
    };
    // The earliest call due at or before nowMs; calls_.end() when none.
    std::vector<Call>::iterator NextCall(int64_t nowMs);

    std::vector<std::shared_ptr<WatchRecord>> watches_;
    std::vector<Call> calls_;
    CallId nextCallId_ = 1;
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
