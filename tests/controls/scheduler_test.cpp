#include "controls/scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace controls {
namespace {

class SchedulerTest : public ::testing::Test {
  protected:
    // Records "name@time" for every tick.
    Timer& Make(const std::string& name, int interval, bool enabled) {
        Timer& timer = scheduler.CreateTimer(name, interval, enabled);
        timer.Tick
            .Connect(
                [this, &timer] { ticks.push_back(timer.Name() + "@" + std::to_string(scheduler.NowMs())); })
            .Release();
        return timer;
    }
    ManualScheduler scheduler;
    std::vector<std::string> ticks;
};

TEST_F(SchedulerTest, AdvanceFiresTicksInTimeOrderAtTheirOwnTimes) {
    Make("Mem", 5000, true);
    Make("tmrAlarma", 2000, true);
    Make("off", 1000, false);
    scheduler.Advance(10000);
    // One Advance over 10000 ms must show each handler the time its own tick was due, not the
    // final time. At 10000 both timers are due, and Mem, created first, ticks first.
    EXPECT_EQ(ticks,
              (std::vector<std::string>{"tmrAlarma@2000", "tmrAlarma@4000", "Mem@5000", "tmrAlarma@6000",
                                        "tmrAlarma@8000", "Mem@10000", "tmrAlarma@10000"}));
    EXPECT_EQ(scheduler.NowMs(), 10000);
}

TEST_F(SchedulerTest, ReEnablingOrReTimingStartsAFreshInterval) {
    Timer& prep = Make("PrepL", 3000, true);
    scheduler.Advance(2000);
    prep.Enabled(false);
    prep.Enabled(true);  // fresh 3000 from 2000
    // This reaches 4500. The first interval would have ended at 3000, so an empty list proves that
    // re-enabling discarded it.
    scheduler.Advance(2500);
    EXPECT_TRUE(ticks.empty());
    scheduler.Advance(500);
    EXPECT_EQ(ticks, (std::vector<std::string>{"PrepL@5000"}));
    prep.Enabled(true);   // already enabled: no restart
    prep.Interval(1000);  // restarts from 5000
    scheduler.Advance(1000);
    EXPECT_EQ(ticks.back(), "PrepL@6000");
    // The tick at 6000 has already armed the next one for 7000.
    EXPECT_EQ(scheduler.MsUntilNextDue(), 1000);
}

// An enabled timer with interval 0 has no due time at all; MsUntilNextDue is then empty rather
// than 0, which would keep a driving loop spinning.
TEST_F(SchedulerTest, ZeroIntervalNeverTicks) {
    Make("t", 0, true);
    scheduler.Advance(100000);
    EXPECT_TRUE(ticks.empty());
    EXPECT_EQ(scheduler.MsUntilNextDue(), std::nullopt);
}

TEST_F(SchedulerTest, ATimerDisabledByAnotherTickDoesNotFire) {
    Timer& first = Make("LCtrl", 5000, true);
    Timer& second = Make("TTL", 5000, true);
    // Both timers are due at 5000 and LCtrl goes first. TTL must be looked at again when its turn
    // comes; a list of due timers fixed beforehand would still tick it.
    first.Tick.Connect([&] { second.Enabled(false); }).Release();
    scheduler.Advance(5000);
    EXPECT_EQ(ticks, (std::vector<std::string>{"LCtrl@5000"}));
    EXPECT_FALSE(second.Enabled());
}

TEST_F(SchedulerTest, NestedLoopTicksOtherTimersButNotTheRunningOne) {
    Timer& slow = Make("MCtrl", 1000, true);
    Make("tmrAlarma", 2000, true);
    int nested = 0;
    slow.Tick
        .Connect([&] {
            if (nested++ == 0) {
                EXPECT_TRUE(slow.Ticking());
                scheduler.Advance(5000);  // a message box waits five seconds
            }
        })
        .Release();
    scheduler.Advance(1000);
    EXPECT_EQ(ticks,
              (std::vector<std::string>{"MCtrl@1000", "tmrAlarma@2000", "tmrAlarma@4000", "tmrAlarma@6000"}));
    EXPECT_FALSE(slow.Ticking());
    // Its missed ticks are not made up; it keeps its rhythm.
    ticks.clear();
    scheduler.Advance(1000);
    EXPECT_EQ(ticks, (std::vector<std::string>{"MCtrl@7000"}));
}

TEST_F(SchedulerTest, HandlerThatDisablesAndReEnablesItselfGetsAFreshInterval) {
    Timer& timer = Make("TLogin", 2000, true);
    timer.Tick
        .Connect([&] {
            timer.Enabled(false);
            if (scheduler.NowMs() == 2000)
                timer.Enabled(true);
        })
        .Release();
    scheduler.Advance(10000);
    EXPECT_EQ(ticks, (std::vector<std::string>{"TLogin@2000", "TLogin@4000"}));
}

TEST_F(SchedulerTest, ThrowingHandlerDoesNotBlockTheTimer) {
    Timer& timer = Make("Mem", 1000, true);
    int calls = 0;
    timer.Tick
        .Connect([&] {
            if (++calls == 1)
                throw std::runtime_error("boom");
        })
        .Release();
    EXPECT_THROW(scheduler.Advance(1000), std::runtime_error);
    EXPECT_FALSE(timer.Ticking());
    scheduler.Advance(1000);
    EXPECT_EQ(calls, 2);
}

TEST_F(SchedulerTest, NamesAreUniqueAndFound) {
    Make("LCtrl", 5000, false);
    EXPECT_THROW(scheduler.CreateTimer("LCtrl", 1, false), std::invalid_argument);
    ASSERT_NE(scheduler.FindTimer("LCtrl"), nullptr);
    // The refused second timer has not altered the first: its interval is still 5000 and not 1.
    EXPECT_EQ(scheduler.FindTimer("LCtrl")->Interval(), 5000);
    EXPECT_EQ(scheduler.FindTimer("none"), nullptr);
}

TEST_F(SchedulerTest, ScheduleChangedLetsADriverReArm) {
    int changes = 0;
    scheduler.ScheduleChanged.Connect([&] { ++changes; }).Release();
    Timer& timer = Make("t", 1000, false);
    timer.Enabled(true);
    // The handler was connected before the timer was created, so a count of 1 also shows that
    // creating a disabled timer signals nothing. The second change comes from the tick, which
    // moves the due time on.
    EXPECT_EQ(changes, 1);
    scheduler.Advance(1000);
    EXPECT_EQ(changes, 2);
    timer.Interval(1000);  // unchanged
    EXPECT_EQ(changes, 2);
}

// A real-clock scheduler that was not driven for a while ticks each late timer once, in due order.
TEST(SchedulerClockTest, LateTicksCoalesceAndKeepTheirPhase) {
    int64_t clock = 0;
    Scheduler scheduler([&] { return clock; });
    std::vector<std::string> ticks;
    Timer& a = scheduler.CreateTimer("a", 2000, true);
    Timer& b = scheduler.CreateTimer("b", 1500, true);
    a.Tick.Connect([&] { ticks.push_back("a"); }).Release();
    b.Tick.Connect([&] { ticks.push_back("b"); }).Release();
    EXPECT_EQ(scheduler.MsUntilNextDue(), 1500);
    clock = 9000;
    EXPECT_EQ(scheduler.MsUntilNextDue(), 0);
    // At 9000 timer a has missed its ticks from 2000 and b those from 1500. Each ticks once, b
    // first because it was due first. The next due time is the first multiple of the interval
    // after now: 10000 for a, and 10500 for b, since 9000 is itself a multiple of 1500.
    scheduler.RunDue();
    EXPECT_EQ(ticks, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(a.DueMs(), 10000);
    EXPECT_EQ(b.DueMs(), 10500);
    scheduler.RunDue();
    EXPECT_EQ(ticks.size(), 2u);
}

std::vector<int> Handles(const std::vector<Scheduler::WatchEntry>& watches) {
    std::vector<int> handles;
    for (const Scheduler::WatchEntry& watch : watches) {
        handles.push_back(watch.waitable.Fd());
    }
    return handles;
}

// A watch made ready by hand, as a test (or a driver) does: its callback runs once per readiness told
// and learns what came; it may unwatch itself, after which nothing reaches it.
TEST_F(SchedulerTest, AWatchMadeReadyRunsItsCallbackWhichMayUnwatchItself) {
    int changes = 0;
    scheduler.ScheduleChanged.Connect([&] { ++changes; }).Release();
    const base::Waitable end(7), socket(9);
    std::vector<Readiness> told;
    scheduler.Watch(end, [&] {
        told.push_back(Readiness::None);
        scheduler.Unwatch(end);  // a process's end is told once
    });
    scheduler.Watch(socket, Readiness::Readable | Readiness::Writable,
                    [&](Readiness happened) { told.push_back(happened); });
    EXPECT_EQ(Handles(scheduler.Watches()), (std::vector<int>{7, 9}));
    EXPECT_EQ(changes, 2) << "a front end re-reads the set";
    scheduler.Ready(end, Readiness::Readable);
    scheduler.Ready(end, Readiness::Readable);
    scheduler.Ready(base::Waitable(8), Readiness::Readable);  // not watched: nothing
    scheduler.Ready(socket, Readiness::Writable);
    EXPECT_EQ(told, (std::vector<Readiness>{Readiness::None, Readiness::Writable}));
    EXPECT_FALSE(scheduler.Watched(end));
    EXPECT_EQ(Handles(scheduler.Watches()), (std::vector<int>{9}));
    scheduler.Want(socket, Readiness::Readable);
    ASSERT_EQ(scheduler.Watches().size(), 1u);
    EXPECT_EQ(scheduler.Watches()[0].wanted, Readiness::Readable);
    scheduler.Watch(base::Waitable(), [&] { told.clear(); });
    EXPECT_EQ(Handles(scheduler.Watches()), (std::vector<int>{9})) << "an invalid waitable is not watched";
}

// A callback that runs a nested loop is not called again inside it, nor waited on there; the others
// are, and the one served last goes to the end so each gets its turn.
TEST_F(SchedulerTest, ACallbackIsNotReenteredWhileItRuns) {
    const base::Waitable a(3), b(4);
    int aCalls = 0, bCalls = 0, depth = 0, deepest = 0;
    std::vector<int> waitedOnInside;
    scheduler.Watch(a, [&] {
        ++aCalls;
        deepest = std::max(deepest, ++depth);
        waitedOnInside = Handles(scheduler.Watches());
        scheduler.Ready(a, Readiness::Readable);  // the nested loop sees it ready again
        scheduler.Ready(b, Readiness::Readable);
        --depth;
    });
    scheduler.Watch(b, [&] { ++bCalls; });
    scheduler.Ready(a, Readiness::Readable);
    EXPECT_EQ(aCalls, 1);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(bCalls, 1);
    EXPECT_EQ(waitedOnInside, (std::vector<int>{4}));
    EXPECT_EQ(Handles(scheduler.Watches()), (std::vector<int>{4, 3})) << "served last, waited on last";
    scheduler.Ready(a, Readiness::Readable);
    EXPECT_EQ(aCalls, 2) << "called again once it has returned";
}

// A watch replaced from inside its own callback: the running callback finishes, the new one serves
// the next readiness.
TEST_F(SchedulerTest, AWatchReplacedInItsCallbackFinishesAndTheNewOneServesNext) {
    const base::Waitable socket(5);
    std::vector<std::string> calls;
    scheduler.Watch(socket, [&] {
        scheduler.Watch(socket, [&] { calls.push_back("second"); });
        calls.push_back("first, after replacing itself");
    });
    scheduler.Ready(socket, Readiness::Readable);
    scheduler.Ready(socket, Readiness::Readable);
    EXPECT_EQ(calls, (std::vector<std::string>{"first, after replacing itself", "second"}));
}

// A call for later comes once, at its time on virtual time, in time order with the timers' ticks; a
// cancelled one never comes.
TEST_F(SchedulerTest, AOneShotFiresOnceOnVirtualTime) {
    Make("Mem", 20, true);
    scheduler.CallAfter(30, [&] { ticks.push_back("call@" + std::to_string(scheduler.NowMs())); });
    const Scheduler::CallId cancelled = scheduler.CallAfter(10, [&] { ticks.push_back("cancelled"); });
    EXPECT_EQ(scheduler.MsUntilNextDue(), 10);
    scheduler.CancelCall(cancelled);
    EXPECT_EQ(scheduler.MsUntilNextDue(), 20);
    scheduler.Advance(29);
    EXPECT_EQ(ticks, (std::vector<std::string>{"Mem@20"}));
    scheduler.Advance(1);
    scheduler.Advance(100);
    EXPECT_EQ(ticks, (std::vector<std::string>{"Mem@20", "call@30", "Mem@40", "Mem@60", "Mem@80", "Mem@100",
                                               "Mem@120"}));
    scheduler.FindTimer("Mem")->Enabled(false);
    EXPECT_EQ(scheduler.MsUntilNextDue(), std::nullopt) << "nothing left to wake for";
}

// A call may ask for the next one from inside itself: it comes on its own time, not in the same run.
TEST_F(SchedulerTest, AOneShotMayAskForAnotherFromInsideItself) {
    int calls = 0;
    std::function<void()> again = [&] {
        if (++calls < 3) {
            scheduler.CallAfter(0, again);
        }
    };
    scheduler.CallAfter(5, again);
    scheduler.Advance(5);
    EXPECT_EQ(calls, 3) << "a call for 0 ms is due at once";
    EXPECT_EQ(scheduler.MsUntilNextDue(), std::nullopt);
}

// The front ends' loops: timers that start a little apart, or a probe that re-arms itself after its
// own work, join the ticks of the timers already running and so share their wake-ups.
class CoalescingTest : public ::testing::Test {
  protected:
    CoalescingTest() { scheduler.Coalesce(Scheduler::kCoarse); }
    Timer& Make(const std::string& name, int interval, bool enabled) {
        Timer& timer = scheduler.CreateTimer(name, interval, enabled);
        timer.Tick.Connect([this, &timer] { ticks.push_back(timer.Name() + "@" + std::to_string(clock)); })
            .Release();
        return timer;
    }
    int64_t clock = 0;
    Scheduler scheduler{[this] { return clock; }};
    std::vector<std::string> ticks;
};

TEST_F(CoalescingTest, SlackIsAShareOfTheIntervalBetweenAFloorAndACap) {
    struct Case {
        int64_t interval;
        int64_t slack;
    } cases[] = {
        {40, 0},        // fits in the floor twice: exact
        {50, 0},        // just so
        {51, 25},       // the floor
        {500, 25},      // 5 % is less than the floor
        {3000, 150},    // 5 %
        {10000, 500},   // 5 %, at the cap
        {300000, 500},  // capped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scheduler.SlackMs(c.interval), c.slack) << c.interval;
    }
    Scheduler exact([this] { return clock; });
    EXPECT_EQ(exact.SlackMs(10000), 0);
}

// The shell's timers tick at 2000 k (tmrAlarma) and 5000 k (Mem); a timer enabled at enabledAt
// joins one of those ticks when it lies up to its slack earlier, or up to 25 ms later; a wait that
// must be over joins one up to its slack later only.
TEST_F(CoalescingTest, ATimerStartingAFreshIntervalJoinsANearbyTick) {
    struct Case {
        int interval;
        int64_t enabledAt;
        int64_t firstTick;
        const char* why;
        bool neverEarly = false;
    } cases[] = {
        {5000, 3, 5000, "Mem's tick, 3 ms earlier than its own"},
        {5000, 990, 6000, "tmrAlarma's, 10 ms later"},
        {5000, 26, 5000, "26 ms earlier: within 5 % of 5 s"},
        {5000, 250, 5000, "at the edge of the slack"},
        {5000, 251, 5251, "past it: exact"},
        {5000, 970, 5970, "tmrAlarma's is 30 ms later: more than the floor, exact"},
        {5000, 1500, 6500, "nothing near: exact"},
        {3000, 1100, 4000, "100 ms earlier: within 5 % of 3 s"},
        {3000, 1200, 4200, "200 ms earlier: past 5 % of 3 s"},
        {10000, 2400, 12000, "400 ms earlier: within 5 % of 10 s"},
        {60000, 400, 60000, "400 ms earlier: within the cap"},
        {60000, 600, 60600, "600 ms earlier: past the cap, though within 5 %"},
        {3000, 1100, 4100, "never early: not 100 ms earlier", true},
        {5000, 3, 5003, "never early: not even 3 ms earlier", true},
        {3000, 900, 4000, "never early: 100 ms later, within 5 % of 3 s", true},
        {3000, 800, 3800, "never early: 200 ms later, past 5 % of 3 s", true},
    };
    for (const Case& c : cases) {
        clock = 0;
        Scheduler coarse([this] { return clock; });
        coarse.Coalesce(Scheduler::kCoarse);
        coarse.CreateTimer("tmrAlarma", 2000, true);
        coarse.CreateTimer("Mem", 5000, true);
        Timer& timer = coarse.CreateTimer("t", c.interval, false);
        timer.NeverEarly(c.neverEarly);
        clock = c.enabledAt;
        timer.Enabled(true);
        EXPECT_EQ(timer.DueMs(), c.firstTick) << c.why;
    }
}

TEST_F(CoalescingTest, ShortIntervalsAndTheDefaultStayExact) {
    Make("tmrAlarma", 2000, true);
    clock = 1990;
    Timer& brief = Make("brief", 40, true);  // moving it could nearly halve it
    EXPECT_EQ(brief.DueMs(), 2030);
    // A timer that ticks every 5 ms offers a tick anywhere: nothing is gained by joining it.
    clock = 2000;
    Make("poll", 5, true);
    clock = 2100;
    EXPECT_EQ(Make("probe", 10000, true).DueMs(), 12000);  // tmrAlarma's, not the poll's 12100
    Scheduler exact([this] { return clock; });
    exact.CreateTimer("tmrAlarma", 2000, true);
    clock = 2003;
    EXPECT_EQ(exact.CreateTimer("LCtrl", 2000, true).DueMs(), 4003);
}

TEST_F(CoalescingTest, ATimerJoinsTheTickMostTimersShare) {
    Make("tmrAlarma", 2000, true);
    Make("Mem", 5000, true);
    clock = 2;
    EXPECT_EQ(Make("watchdog0", 5000, true).DueMs(), 5000);
    clock = 3;
    Timer& delay = Make("delay", 5000, false);
    delay.NeverEarly(true);
    delay.Enabled(true);
    EXPECT_EQ(delay.DueMs(), 5003);
    clock = 4;
    // Mem's and watchdog0's, which go on ticking together, not the one-off wait's a ms nearer.
    EXPECT_EQ(Make("watchdog1", 5000, true).DueMs(), 5000);
}

// Three servers held with probes on, as a front end runs them for an hour: each probe re-arms after
// a millisecond of work, which without coalescing walks it away from every other tick. The servers
// start a little after the shell's timers, the map server last.
TEST_F(CoalescingTest, ThreeHeldServersShareTheShellTimersWakeUps) {
    struct Outcome {
        double wakeUpsPerSecond;
        int64_t longestProbeGap;  // between two probes of one server
    };
    auto run = [](Scheduler::Coalescing coalescing, const std::array<int64_t, 3>& startedAt) {
        int64_t now = 0;
        Scheduler shell([&now] { return now; });
        shell.Coalesce(coalescing);
        shell.CreateTimer("tmrAlarma", 2000, true);
        shell.CreateTimer("Mem", 5000, true);
        const int delays[] = {3000, 5000, 10000};  // each server's wait before its first probe
        std::array<int64_t, 3> lastProbe{};
        int64_t longestGap = 0;
        for (int i = 0; i < 3; ++i) {
            now = startedAt[i];
            const std::string n = std::to_string(i);
            shell.CreateTimer("watchdog" + n, 5000, true);
            Timer& probe = shell.CreateTimer("probe" + n, 10000, false);
            Timer& delay = shell.CreateTimer("delay" + n, delays[i], false);
            delay.NeverEarly(true);
            delay.Enabled(true);
            auto connect = [&, i, p = &probe] {
                if (lastProbe[i] != 0) {
                    longestGap = std::max(longestGap, now - lastProbe[i]);
                }
                lastProbe[i] = now;
                now += 1;  // the connect
                p->Enabled(false);
                p->Enabled(true);
            };
            probe.Tick.Connect(connect).Release();
            delay.Tick
                .Connect([&delay, connect] {
                    delay.Enabled(false);
                    connect();
                })
                .Release();
        }
        int wakeUps = 0;  // after the first minute, once every delay has run
        const int64_t minute = 60 * 1000;
        const int64_t hour = 60 * minute;
        for (auto due = shell.MsUntilNextDue(); due && now + *due <= minute + hour;
             due = shell.MsUntilNextDue()) {
            now += *due;
            wakeUps += now > minute;
            shell.RunDue();
        }
        return Outcome{wakeUps / 3600.0, longestGap};
    };
    const Scheduler::Coalescing within25{25, 0, 25};  // the fixed slack the console had
    struct Case {
        const char* what;
        std::array<int64_t, 3> startedAt;
    } cases[] = {
        {"one after the other", {2, 3, 4}},
        {"the map server 26 ms after the others", {60, 61, 87}},
        {"spread over 150 ms", {20, 90, 170}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome coarse = run(Scheduler::kCoarse, c.startedAt);
        EXPECT_LE(coarse.wakeUpsPerSecond, 0.7);
        EXPECT_LE(coarse.longestProbeGap, 10000 + 1 + 25) << "a probe never waits longer than before";
        EXPECT_GT(run({}, c.startedAt).wakeUpsPerSecond, 1.1);  // what the loop did without
        if (c.startedAt[2] - c.startedAt[1] > 25) {
            EXPECT_GE(run(within25, c.startedAt).wakeUpsPerSecond, 0.9);
        }
    }
}

}  // namespace
}  // namespace controls
