/*
 * Checks the server watcher in two layers. The first asks the pure decision function for each pair
 * of phase and event and compares the next phase and the ordered actions with a table written out
 * here. The second runs a watcher inside the supervision fixture, where advancing a simulated
 * clock fires the timers and the tests change the port or crash the process between steps. Those
 * tests show that the decided actions, once carried out, give the phases, status words and log
 * lines expected.
 */
#include "supervision/server_watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "supervision_fixture.h"

namespace tamix::testing {
namespace {

using A = WatchAction;
using E = WatchEvent;
using P = WatchPhase;

// One expected row of the decision table. The actions are compared element by element, so their
// order is part of the expectation, not just their presence.
struct Transition {
    P phase;
    E event;
    P next;
    std::vector<A> actions;
};

// Every transition that does something; any other (phase, event) pair changes nothing.
const std::vector<Transition> kTransitions = {
    {P::Stopped, E::Spawned, P::Starting, {A::DisarmRetry, A::ArmDelay, A::ArmWatchdog, A::WatchProcessEnd}},
    {P::Stopped,
     E::FoundRunning,
     P::Watching,
     {A::DisarmRetry, A::WatchProcessEnd, A::FirstProbe, A::ArmWatchdog}},
    {P::Stopped,
     E::StartFailed,
     P::Stopped,
     {A::DisarmTimers, A::ForgetProcess, A::LogCannotStart, A::MarkStopped}},
    {P::Starting, E::DelayElapsed, P::Watching, {A::DisarmDelay, A::FirstProbe}},
    {P::Watching, E::PortAnswered, P::Watching, {A::MarkRunning, A::ArmProbe, A::ClearFreeze}},
    {P::Watching,
     E::PortSilent,
     P::Frozen,
     {A::LogFreeze, A::MarkAlarm, A::StartFreezeClock, A::CountdownNow}},
    {P::Frozen, E::PortAnswered, P::Watching, {A::LogRecovered, A::MarkRunning, A::ArmProbe}},
    {P::Frozen, E::PortSilent, P::Frozen, {A::ArmCountdown}},
    {P::Frozen,
     E::FreezeTimedOut,
     P::Ending,
     {A::LogShuttingDown, A::ShowLastFailure, A::CloseProbe, A::AskToEndFrozen}},
    {P::Ending, E::GraceOver, P::Ending, {A::LogHardKill, A::KillServer}},
    {P::Stopping, E::ProcessEnded, P::Stopped, {A::DisarmTimers, A::MarkStopped}},
    {P::Stopping, E::GraceOver, P::Stopping, {A::LogHardKill, A::KillServer}},
    {P::Stopping, E::StopGaveUp, P::Stopped, {A::LogGaveUp, A::DisarmTimers, A::MarkStopped}},
    {P::Stopped, E::RetryLater, P::WaitingToRetry, {A::ArmRetry, A::LogRetry}},
};

// Expected for ConsoleGone from each phase. A crash kills at once, whereas a requested stop first
// asks and leaves the kill to a later GraceOver.
const std::vector<A> kCrash = {A::MarkAlarm,       A::DisarmTimers, A::KillServer,
                               A::ShowLastFailure, A::LogCrashed,   A::ForgetProcess};
// Leads to Stopping, not Stopped: the phase ends only with ProcessEnded or, failing that, with
// StopGaveUp.
const std::vector<A> kStop = {A::DisarmTimers, A::ResetRetries, A::ForgetProcess, A::LogStopped, A::AskToEnd};

// Both lists are kept by hand, and a new enumerator is tested only once it is added here. At
// present 7 phases and 13 events make 91 pairs.
const std::vector<P> kPhases = {P::Stopped, P::Starting, P::Watching,      P::Frozen,
                                P::Ending,  P::Stopping, P::WaitingToRetry};
const std::vector<E> kEvents = {E::Spawned,       E::FoundRunning, E::StartFailed,    E::DelayElapsed,
                                E::PortAnswered,  E::PortSilent,   E::FreezeTimedOut, E::ConsoleGone,
                                E::StopRequested, E::ProcessEnded, E::GraceOver,      E::StopGaveUp,
                                E::RetryLater};

TEST(WatchStepTest, EveryPhaseAndEventHasItsOneTransition) {
    for (P phase : kPhases) {
        for (E event : kEvents) {
            SCOPED_TRACE(std::string(WatchPhaseName(phase)) + " / event " +
                         std::to_string(static_cast<int>(event)));
            const WatchStep step = DecideWatchStep(phase, event);
            // The default expectation is that nothing happens: DelayElapsed while Frozen, for
            // instance, has no row and must leave phase and actions as they are.
            P next = phase;
            std::vector<A> actions;
            if (event == E::ConsoleGone) {
                next = P::Stopped;  // a crash, whatever the phase
                actions = kCrash;
            } else if (event == E::StopRequested) {
                next = P::Stopping;
                // A second stop request while one is under way keeps the phase and repeats
                // nothing, so the stop is logged and asked for once.
                if (phase != P::Stopping) {
                    actions = kStop;
                }
            } else if (event == E::Spawned || event == E::FoundRunning || event == E::StartFailed) {
                // A start means the same from every phase.
                const Transition& from = *std::find_if(kTransitions.begin(), kTransitions.end(),
                                                       [event](const Transition& t) { return t.event == event; });
                // The table holds these three events once each, under Stopped, and that row stands
                // for all phases: Spawned while Frozen goes to Starting with the same four
                // actions. Each event must keep its row, because the iterator found is
                // dereferenced at once.
                next = from.next;
                actions = from.actions;
            } else {
                // The search does not end at a match, so a pair listed twice would silently take
                // the later row.
                for (const Transition& t : kTransitions) {
                    if (t.phase == phase && t.event == event) {
                        next = t.next;
                        actions = t.actions;
                    }
                }
            }
            EXPECT_EQ(step.next, next) << WatchPhaseName(step.next);
            EXPECT_EQ(step.actions, actions);
        }
    }
}

// The phase follows a server through its life as the operator sees it.
class WatcherPhases : public SupervisionTest {};

TEST_F(WatcherPhases, StartFreezeRecoveryCrashAndStop) {
    AK(kLogin).Value(1);
    ServerWatcher& w = S().Watcher(kLogin);
    EXPECT_EQ(w.Phase(), P::Stopped);
    EXPECT_EQ(w.StatusWord(), "Stopped");

    S().StartComponent(kLogin);
    EXPECT_EQ(w.Phase(), P::Starting);
    EXPECT_EQ(w.StatusWord(), "Started");
    // One advance covers two steps: the elapsed delay moves the phase to Watching and sends the
    // first probe, and the answer to that probe turns the word into Running.
    f.Advance(3000);  // PrepL
    EXPECT_EQ(w.Phase(), P::Watching);
    EXPECT_EQ(w.StatusWord(), "Running");

    network.Unlisten(6900);
    f.Advance(10000);  // TTL, at the default check interval
    EXPECT_EQ(w.Phase(), P::Frozen);
    EXPECT_EQ(w.StatusWord(), "Alarm");
    // The port comes back before the freeze times out, so the next countdown probe ends the alarm
    // without the server being replaced.
    network.Listen(6900);
    f.Advance(2000);  // TLogin
    EXPECT_EQ(w.Phase(), P::Watching);

    // Kept so that the restarted server can be told from the crashed one.
    const uint32_t pid = C(kLogin).ProcessId;
    processes.Crash(pid);
    f.Advance(5000);  // LCtrl: restarted at once, waiting for its delay again
    EXPECT_EQ(w.Phase(), P::Starting);
    EXPECT_NE(C(kLogin).ProcessId, pid);
    EXPECT_TRUE(Timer("PrepL").Enabled());

    S().StopComponent(kLogin);
    // Stopping is already over when the call returns, so the phase read here is the final one.
    EXPECT_EQ(w.Phase(), P::Stopped);
    EXPECT_EQ(w.StatusWord(), "Stopped");
}

// A crash during the start delay used to leave the delay armed: the restart then probed at once and
// said "Listening" before the server had time to open its port.
TEST_F(WatcherPhases, ServerCrashedDuringItsStartDelayGetsTheWholeDelayAgain) {
    S().StartComponent(kMap);
    processes.Crash(C(kMap).ProcessId);
    f.Advance(5000);  // MCtrl sees it gone; PrepM (10 s) had not run yet
    ASSERT_TRUE(f.Logged("Map Server crashed, restarting..."));
    EXPECT_EQ(S().Watcher(kMap).Phase(), P::Starting);
    EXPECT_FALSE(f.Logged("Listening Map Server"));
    // Together with the single millisecond below this pins the delay to exactly 10 s from the
    // restart. A delay left over from the first start would have run out 5 s after the restart,
    // well inside this stretch.
    f.Advance(9999);
    EXPECT_FALSE(f.Logged("Listening Map Server"));
    f.Advance(1);
    EXPECT_TRUE(f.Logged("Listening Map Server"));
}

}  // namespace
}  // namespace tamix::testing
