#include "controls/scheduler.h"

#include <exception>

#include <algorithm>
#include <stdexcept>

namespace controls {

Scheduler::Scheduler(Clock clockMs) : clock_(std::move(clockMs)) {}

Scheduler::~Scheduler() = default;

Timer& Scheduler::CreateTimer(std::string name, int intervalMs, bool enabled) {
    if (FindTimer(name))
        throw std::invalid_argument("timer " + name + " exists already");
    std::unique_ptr<Timer> timer(
        new Timer(*this, std::move(name), intervalMs, enabled, static_cast<int64_t>(owned_.size())));
    // The timer lives on the heap, so this reference and the pointer in all_ stay valid while
    // owned_ grows.
    Timer& ref = *timer;
    owned_.push_back(std::move(timer));
    all_.push_back(&ref);
    if (ref.Armed())
        ScheduleChanged();
    return ref;
}

Scheduler::CallId Scheduler::CallAfter(int64_t ms, std::function<void()> due) {
    const CallId id = nextCallId_++;
    calls_.push_back(Call{id, NowMs() + std::max<int64_t>(ms, 0), std::move(due)});
    ScheduleChanged();
    return id;
}

void Scheduler::CancelCall(CallId id) {
    if (std::erase_if(calls_, [id](const Call& call) { return call.id == id; }) > 0)
        ScheduleChanged();
}

std::vector<Scheduler::Call>::iterator Scheduler::NextCall(int64_t nowMs) {
    auto best = calls_.end();
    for (auto it = calls_.begin(); it != calls_.end(); ++it) {
        if (it->dueMs <= nowMs && (best == calls_.end() || it->dueMs < best->dueMs))
            best = it;  // ties keep the order they were asked in
    }
    return best;
}

void Scheduler::Watch(base::Waitable waitable, Readiness wanted, WatchCallback ready) {
    if (!waitable.Valid())
        return;
    std::erase_if(watches_, [waitable](const auto& watch) { return watch->waitable == waitable; });
    watches_.push_back(std::make_shared<WatchRecord>(WatchRecord{waitable, wanted, std::move(ready)}));
    ScheduleChanged();
}

void Scheduler::Watch(base::Waitable waitable, std::function<void()> ready) {
    Watch(waitable, Readiness::Readable, [ready = std::move(ready)](Readiness) {
        if (ready)
            ready();
    });
}

void Scheduler::Want(base::Waitable waitable, Readiness wanted) {
    for (const auto& watch : watches_) {
        if (watch->waitable == waitable && watch->wanted != wanted) {
            watch->wanted = wanted;
            ScheduleChanged();
        }
    }
}

void Scheduler::Unwatch(base::Waitable waitable) {
    if (std::erase_if(watches_, [waitable](const auto& watch) { return watch->waitable == waitable; }) > 0)
        ScheduleChanged();
}

bool Scheduler::Watched(base::Waitable waitable) const {
    return std::any_of(watches_.begin(), watches_.end(),
                       [waitable](const auto& watch) { return watch->waitable == waitable; });
}

std::vector<Scheduler::WatchEntry> Scheduler::Watches() const {
    std::vector<WatchEntry> entries;
    entries.reserve(watches_.size());
    for (const auto& watch : watches_) {
        if (!watch->running)
            entries.push_back(WatchEntry{watch->waitable, watch->wanted});
    }
    return entries;
}

void Scheduler::Ready(base::Waitable waitable, Readiness happened) {
    const auto found = std::find_if(watches_.begin(), watches_.end(),
                                    [waitable](const auto& watch) { return watch->waitable == waitable; });
    if (found == watches_.end() || (*found)->running)
        return;
    // Held here: the callback may unwatch (or re-watch) its own waitable.
    const std::shared_ptr<WatchRecord> watch = *found;
    struct Finish {
        Scheduler& scheduler;
        const std::shared_ptr<WatchRecord>& watch;
        ~Finish() {
            watch->running = false;
            // The others go first next time.
            auto it = std::find(scheduler.watches_.begin(), scheduler.watches_.end(), watch);
            if (it != scheduler.watches_.end())
                std::rotate(it, it + 1, scheduler.watches_.end());
        }
    } finish{*this, watch};
    watch->running = true;
    if (watch->ready)
        watch->ready(happened);
}

Timer* Scheduler::FindTimer(std::string_view name) const {
    for (Timer* timer : all_) {
        if (timer->Name() == name)
            return timer;
    }
    return nullptr;
}

// A ticking timer is passed over, so a handler that runs the scheduler again cannot re-enter its
// own timer.
Timer* Scheduler::NextDue(int64_t nowMs) const {
    Timer* best = nullptr;
    for (Timer* timer : all_) {
        if (!timer->Armed() || timer->ticking_ || timer->due_ > nowMs)
            continue;
        if (!best || timer->due_ < best->due_)
            best = timer;  // ties keep creation order
    }
    return best;
}

void Scheduler::Coalesce(Coalescing coalescing) {
    coalescing_.floorMs = std::max<int64_t>(coalescing.floorMs, 0);
    coalescing_.percent = std::max(coalescing.percent, 0);
    coalescing_.capMs = std::max(coalescing.capMs, coalescing_.floorMs);
}

int64_t Scheduler::SlackMs(int64_t intervalMs) const {
    if (coalescing_.floorMs == 0) {
        return 0;
    }
    const int64_t slack =
        std::clamp(intervalMs * coalescing_.percent / 100, coalescing_.floorMs, coalescing_.capMs);
    // A timer whose whole interval fits in the slack is left exact: moving it could halve it.
    return intervalMs <= 2 * slack ? 0 : slack;
}

int64_t Scheduler::AlignedDue(const Timer& timer, int64_t nowMs, int64_t nowPlusInterval) const {
    const int64_t slack = SlackMs(timer.interval_);
    if (slack == 0)
        return nowPlusInterval;
    // Later by the floor at most: whatever waits for a tick (a freeze's kill) never waits much
    // longer than the interval. A wait that must be over moves only later, by its slack.
    const int64_t early = timer.neverEarly_ ? 0 : slack;
    const int64_t late = timer.neverEarly_ ? slack : std::min(slack, coalescing_.floorMs);
    // One that ticks more often than the slack is wide offers a tick anywhere: joining it saves no
    // wake-up.
    auto joinable = [&](const Timer* other) {
        return other != &timer && other->Armed() && other->interval_ > slack;
    };
    // The tick of `other` at or before `at`, assuming it keeps its rhythm (its next due when later).
    auto tickBefore = [](const Timer* other, int64_t at) {
        int64_t tick = other->due_;
        if (at > tick)
            tick += (at - tick) / other->interval_ * other->interval_;
        return tick;
    };
    int64_t best = nowPlusInterval;
    int64_t bestDistance = slack + 1;
    int bestTimers = 0;
    auto consider = [&](int64_t tick) {
        if (tick <= nowMs || tick < nowPlusInterval - early || tick > nowPlusInterval + late)
            return;
        // The tick that most timers share: those already in step, mostly ones that keep their
        // rhythm, rather than a one-off wait that happens to end nearer.
        int timers = 0;
        for (const Timer* other : all_) {
            timers += joinable(other) && tickBefore(other, tick) == tick;
        }
        const int64_t distance = tick > nowPlusInterval ? tick - nowPlusInterval : nowPlusInterval - tick;
        if (timers > bestTimers || (timers == bestTimers && distance < bestDistance)) {
            best = tick;
            bestDistance = distance;
            bestTimers = timers;
        }
    };
    for (const Timer* other : all_) {
        if (!joinable(other))
            continue;
        // The ticks of `other` on either side of nowPlusInterval, among its ticks still to come.
        const int64_t before = tickBefore(other, nowPlusInterval);
        consider(before);
        consider(before + other->interval_);
    }
    return best;
}

std::optional<int64_t> Scheduler::NextDueMs() const {
    std::optional<int64_t> next;
    for (const Call& call : calls_) {
        if (!next || call.dueMs < *next)
            next = call.dueMs;
    }
    for (Timer* timer : all_) {
        if (!timer->Armed() || timer->ticking_)
            continue;
        if (!next || timer->due_ < *next)
            next = timer->due_;
    }
    return next;
}

void Scheduler::Fire(Timer& timer) {
    const int64_t scheduled = timer.due_;
    // Read before the tick; a different value afterwards shows that the handler re-timed the
    // timer.
    const uint64_t generation = timer.generation_;
    timer.ticking_ = true;
    // Runs also when a handler throws, so the timer is never left blocked.
    struct Finish {
        Scheduler& scheduler;
        Timer& timer;
        int64_t scheduled;
        uint64_t generation;
        ~Finish() {
            timer.ticking_ = false;
            // A handler that re-timed the timer (or disabled it) has decided its next tick itself.
            if (timer.Armed() && timer.generation_ == generation) {
                const int64_t now = scheduler.NowMs();
                const int64_t interval = timer.interval_;
                // Counts from the scheduled time, not from now, so late ticks do not add up to
                // drift.
                int64_t next = scheduled + interval;
                if (next <= now)
                    next += ((now - next) / interval + 1) * interval;
                timer.due_ = next;
            }
            scheduler.ScheduleChanged();
        }
    } finish{*this, timer, scheduled, generation};
    // Without a failure handler, an exception leaves through the caller once Finish has run.
    if (!tickFailure_) {
        timer.Tick();
        return;
    }
    try {
        timer.Tick();
    } catch (const std::exception& error) {
        tickFailure_(timer, error.what());
    } catch (...) {
        tickFailure_(timer, "unknown exception");
    }
}

void Scheduler::RunDueAt(int64_t nowMs) {
    for (;;) {
        Timer* timer = NextDue(nowMs);
        const auto call = NextCall(nowMs);
        if (call != calls_.end() && (timer == nullptr || call->dueMs < timer->due_)) {
            // Gone before it runs: it may ask for another call, or run a nested loop.
            const std::function<void()> due = std::move(call->due);
            calls_.erase(call);
            ScheduleChanged();
            if (due)
                due();
        } else if (timer != nullptr) {
            Fire(*timer);
        } else {
            return;
        }
    }
}

void Scheduler::RunDue() {
    RunDueAt(NowMs());
}

std::optional<int64_t> Scheduler::MsUntilNextDue() const {
    std::optional<int64_t> next = NextDueMs();
    if (!next)
        return std::nullopt;
    // An overdue timer gives 0, never a negative wait.
    return std::max<int64_t>(0, *next - NowMs());
}

// The base is constructed before now_, which works because its constructor merely stores the
// clock.
ManualScheduler::ManualScheduler(int64_t startMs) : Scheduler([this] { return now_; }), now_(startMs) {}

void ManualScheduler::Advance(int64_t ms) {
    const int64_t target = now_ + std::max<int64_t>(ms, 0);
    while (true) {
        std::optional<int64_t> next = NextDueMs();
        if (!next || *next > target)
            break;
        // Steps from tick to tick, so handlers see the clock at their due time. An overdue timer
        // must not turn it back.
        now_ = std::max(now_, *next);
        RunDueAt(now_);
    }
    // A handler may itself have advanced the clock beyond the target.
    now_ = std::max(now_, target);
}

bool ManualScheduler::AdvanceToNextTick() {
    std::optional<int64_t> next = NextDueMs();
    if (!next)
        return false;
    // Runs every timer due by that moment, not just one.
    Advance(std::max<int64_t>(0, *next - now_));
    return true;
}

}  // namespace controls
