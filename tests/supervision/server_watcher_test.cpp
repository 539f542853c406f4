#include "supervision/server_watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controls/scheduler.h"
#include "supervision/port_probe.h"
#include "supervision/supervision_controls.h"
#include "supervision_fixture.h"
#include "support/fake_clock.h"
#include "support/fake_network.h"
#include "support/fake_processes.h"
#include "support/temp_folder.h"

namespace tamix::testing {
namespace {

using A = WatchAction;
using E = WatchEvent;
using P = WatchPhase;

WatchFacts Probing() {
    WatchFacts f;
    f.probing = true;
    return f;
}
WatchFacts NotProbing(bool alive = true) {
    WatchFacts f;
    f.processAlive = alive;
    return f;
}
WatchFacts Silent(bool forTimeout) {
    WatchFacts f;
    f.silentForTimeout = forTimeout;
    return f;
}
WatchFacts Ran(int64_t ms, int64_t frozeAfterMs = 0) {
    WatchFacts f;
    f.ranMs = ms;
    f.frozeAfterMs = frozeAfterMs;
    return f;
}
WatchFacts StopWait(bool gone, bool graceOver, bool hardKilled, bool gaveUp) {
    WatchFacts f;
    f.processGone = gone;
    f.graceOver = graceOver;
    f.hardKilled = hardKilled;
    f.gaveUp = gaveUp;
    return f;
}
WatchFacts QuickEnds(int n) {
    WatchFacts f;
    f.quickEnds = n;
    return f;
}

struct Row {
    P phase;
    WatchFacts facts;
    E event;
    P next;
    std::vector<A> actions;
};

const std::vector<A> kSpawned = {A::DisarmRetry, A::LogStarted,
                                 A::ArmDelay};  // a prefix; the rest checked below

// The branches the facts pick, and the freeze's and the stop's paths through the phases.
const std::vector<Row> kRows = {
    {P::Starting, Probing(), E::DelayElapsed, P::Started, {A::DisarmDelay, A::AskWatchProbe}},
    {P::Restarting, NotProbing(), E::DelayElapsed, P::Running, {A::DisarmDelay, A::LogListening}},
    {P::Starting, NotProbing(false), E::DelayElapsed, P::Started, {A::DisarmDelay}},
    {P::Running, Probing(), E::DelayElapsed, P::Running, {}},
    {P::Started, {}, E::ProbeAnswered, P::Running, {A::LogListening, A::ArmProbe, A::ClearFreeze}},
    {P::Started, NotProbing(false), E::ProbeAnswered, P::Started, {}},
    {P::Started,
     {},
     E::ProbeSilent,
     P::Frozen,
     {A::LogFreeze, A::StartFreezeClock, A::LogListening, A::AskCountdownProbe}},
    {P::Running, Probing(), E::ProbeDue, P::Running, {A::AskWatchProbe}},
    {P::Running, NotProbing(), E::ProbeDue, P::Running, {}},
    {P::Running, {}, E::ProbeSilent, P::Frozen, {A::LogFreeze, A::StartFreezeClock, A::AskCountdownProbe}},
    {P::Frozen, {}, E::CountdownDue, P::Frozen, {A::AskCountdownProbe}},
    {P::Frozen, Silent(false), E::ProbeSilent, P::Frozen, {A::ArmCountdown}},
    {P::Frozen,
     Silent(true),
     E::ProbeSilent,
     P::Ending,
     {A::LogShuttingDown, A::ReportFreezeTimedOut, A::CloseProbe, A::AskToEndFrozen}},
    {P::Frozen, {}, E::ProbeAnswered, P::Running, {A::LogRecovered, A::ArmProbe, A::ClearFreeze}},
    // A crash soon after the start counts toward the crash loop, a later one breaks the row.
    {P::Running,
     Ran(59999),
     E::ProcessGone,
     P::Crashed,
     {A::DisarmTimers, A::KillLeftovers, A::ForgetProcess, A::CountQuickEnd, A::LogCrashed,
      A::ReportCrashed}},
    {P::Frozen,
     Ran(60000),
     E::ProcessGone,
     P::Crashed,
     {A::DisarmTimers, A::KillLeftovers, A::ForgetProcess, A::ClearQuickEnds, A::LogCrashed,
      A::ReportCrashed}},
    {P::Starting,
     Ran(300000),
     E::ProcessGone,
     P::Crashed,
     {A::DisarmTimers, A::KillLeftovers, A::ForgetProcess, A::ClearQuickEnds, A::ResetRetries, A::LogCrashed,
      A::ReportCrashed}},
    // A freeze kill is no crash: no crash line, and it counts only when it froze soon after its start.
    {P::Ending,
     Ran(10000, 5000),
     E::ProcessGone,
     P::Crashed,
     {A::DisarmTimers, A::KillLeftovers, A::ForgetProcess, A::CountQuickEnd, A::ReportFreezeKilled}},
    {P::Ending,
     Ran(30000, 90000),
     E::ProcessGone,
     P::Crashed,
     {A::DisarmTimers, A::KillLeftovers, A::ForgetProcess, A::ClearQuickEnds, A::ReportFreezeKilled}},
    {P::Ending,
     [] {
         WatchFacts f = StopWait(true, false, false, false);
         f.frozeAfterMs = 1000;
         return f;
     }(),
     E::StopWaitDue,
     P::Crashed,
     {A::DisarmTimers, A::KillLeftovers, A::ForgetProcess, A::CountQuickEnd, A::ReportFreezeKilled}},
    {P::Ending,
     StopWait(false, true, false, false),
     E::StopWaitDue,
     P::Ending,
     {A::LogHardKill, A::KillServer}},
    {P::Ending, StopWait(false, true, true, false), E::StopWaitDue, P::Ending, {}},
    {P::Stopping, Ran(0), E::ProcessGone, P::Stopping, {}},
    {P::Stopped, Ran(0), E::ProcessGone, P::Stopped, {}},
    // The stop: "Stopped!" once the process has ended, the hard kill after the grace, then give up.
    {P::Stopping,
     StopWait(true, true, true, true),
     E::StopWaitDue,
     P::Stopped,
     {A::DisarmTimers, A::LogStopped, A::ReportStopped}},
    {P::Stopping, StopWait(false, false, false, false), E::StopWaitDue, P::Stopping, {}},
    {P::Stopping,
     StopWait(false, true, false, false),
     E::StopWaitDue,
     P::Stopping,
     {A::LogHardKill, A::KillServer}},
    {P::Stopping, StopWait(false, true, true, false), E::StopWaitDue, P::Stopping, {A::KillServer}},
    {P::Stopping,
     StopWait(false, true, true, true),
     E::StopWaitDue,
     P::Stopped,
     {A::LogGaveUp, A::DisarmTimers, A::ReportStopped}},
    {P::Running,
     {},
     E::StopRequested,
     P::Stopping,
     {A::DisarmTimers, A::ResetRetries, A::ForgetProcess, A::AskToEnd}},
    {P::Stopping, {}, E::StopRequested, P::Stopping, {}},  // a second press must not restart the grace
    // After a crash: at once, or later when it keeps ending soon after its start.
    {P::Crashed, QuickEnds(2), E::RestartRequested, P::Crashed, {A::Launch}},
    {P::Crashed, QuickEnds(3), E::RestartRequested, P::WaitingToRetry, {A::ArmRetry, A::LogRetry}},
    {P::Starting, QuickEnds(3), E::RestartRequested, P::Starting, {}},
    {P::WaitingToRetry, {}, E::RetryDue, P::WaitingToRetry, {A::Launch}},
    // A restart that cannot start it is tried again later; the operator's own start is not.
    {P::Crashed,
     {},
     E::StartFailed,
     P::WaitingToRetry,
     {A::DisarmTimers, A::ForgetProcess, A::LogCannotStart, A::ArmRetry, A::LogNextTry}},
    {P::WaitingToRetry,
     {},
     E::StartFailed,
     P::WaitingToRetry,
     {A::DisarmTimers, A::ForgetProcess, A::LogCannotStart, A::ArmRetry, A::LogNextTry}},
    {P::Stopped, {}, E::StartFailed, P::Stopped, {A::DisarmTimers, A::ForgetProcess, A::LogCannotStart}},
    {P::WaitingToRetry, {}, E::StartRequested, P::Stopped, {A::DisarmRetry, A::Launch}},
    // The box is a promise: a held server checked for autokill is probed within one interval.
    {P::Running,
     [] {
         WatchFacts f = Probing();
         f.probeIdle = true;
         return f;
     }(),
     E::SettingsChanged,
     P::Running,
     {A::ArmProbe}},
    {P::Running, Probing(), E::SettingsChanged, P::Running, {}},
    {P::Frozen, Probing(), E::SettingsChanged, P::Frozen, {}},
};

TEST(WatchTable, FactsPickTheBranch) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(WatchPhaseName(row.phase)) + " / " + WatchEventName(row.event));
        const WatchStep step = DecideWatchStep(row.phase, row.event, row.facts);
        EXPECT_EQ(WatchPhaseName(step.next), std::string(WatchPhaseName(row.next)));
        EXPECT_EQ(step.actions, row.actions);
    }
}

TEST(WatchTable, ALaunchFromACrashRestartsWithTheAlarmShown) {
    const std::vector<std::pair<P, P>> cases = {
        {P::Stopped, P::Starting}, {P::Crashed, P::Restarting}, {P::WaitingToRetry, P::Restarting}};
    for (const auto& [from, to] : cases) {
        const WatchStep step = DecideWatchStep(from, E::Spawned, {});
        EXPECT_EQ(step.next, to) << WatchPhaseName(from);
        EXPECT_TRUE(std::equal(kSpawned.begin(), kSpawned.end(), step.actions.begin()));
        EXPECT_EQ(PhaseWord(to), std::string(to == P::Starting ? "Starting" : "Alarm"));
    }
    EXPECT_EQ(DecideWatchStep(P::Stopped, E::FoundRunning, Probing()).next, P::Started);
    EXPECT_EQ(DecideWatchStep(P::Stopped, E::FoundRunning, NotProbing()).next, P::Running);
}

// One word per phase wherever it is shown, and the lamp's status from the same phase.
TEST(WatchTable, EachPhaseHasOneWordAndStatus) {
    struct Case {
        P phase;
        const char* word;
        ComponentStatus status;
        bool holds;
    };
    const Case cases[] = {
        {P::Stopped, "Stopped", ComponentStatus::Stopped, false},
        {P::Crashed, "Alarm", ComponentStatus::Alarm, true},
        {P::Starting, "Starting", ComponentStatus::Stopped, true},
        {P::Restarting, "Alarm", ComponentStatus::Alarm, true},
        {P::Started, "Started", ComponentStatus::Stopped, true},
        {P::Running, "Running", ComponentStatus::Running, true},
        {P::Frozen, "Frozen", ComponentStatus::Alarm, true},
        {P::Ending, "Frozen", ComponentStatus::Alarm, true},
        {P::Stopping, "Stopping", ComponentStatus::Stopped, true},
        {P::WaitingToRetry, "Waiting to retry", ComponentStatus::Alarm, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WatchPhaseName(c.phase));
        EXPECT_EQ(std::string(PhaseWord(c.phase)), c.word);
        EXPECT_EQ(PhaseStatus(c.phase), c.status);
        EXPECT_EQ(PhaseHolds(c.phase), c.holds);
    }
}

// A port that answers what the fakes say, and the log in a list.
class FakePort : public WatcherPort {
  public:
    explicit FakePort(FakeProcesses& processes) : processes_(processes), consoles_(processes) {}
    uint32_t FindProcessId(std::string_view exe) override {
        const auto pids = processes_.PidsOf(std::string(exe));
        return pids.empty() ? 0 : pids.front();
    }
    void AskProcessesToEnd(std::string_view exe) override {
        for (uint32_t pid : processes_.PidsOf(std::string(exe))) {
            processes_.AskToEnd(pid);
        }
    }
    std::vector<uint32_t> KillProcessesByName(std::string_view exe) override {
        std::vector<uint32_t> killed = processes_.PidsOf(std::string(exe));
        for (uint32_t pid : killed) {
            processes_.Terminate(pid);
        }
        return killed;
    }
    uint32_t ProcessLeftToEnd(std::string_view exe) override { return FindProcessId(exe); }
    uint32_t FindProcessWindow(uint32_t pid) override { return consoles_.FindProcessWindow(pid); }
    void SetPriority(uint32_t, int) override {}
    void BeforeStart() override { ++starts; }
    void Log(const std::string& text, int) override { lines.push_back(text); }

    std::vector<std::string> lines;
    int starts = 0;

  private:
    FakeProcesses& processes_;
    FakeConsoleWindows consoles_;
};

// One watcher alone, over fakes and virtual time: no launcher around it.
class LoneWatcher : public ::testing::Test {
  protected:
    LoneWatcher() {
        processes.Add("map-server");  // something else in the table
        network.Listen(5121);
        watcher.Settings().exe = "map-server";
        watcher.Settings().priorityText = "High";
        watcher.Settings().autokill = true;
        watcher.Settings().timeoutS = 10;
        watcher.SetAddress("127.0.0.1", 5121);
        connections.push_back(watcher.Reported.Connect([this](WatchReport r) { reports.push_back(r); }));
    }
    void Advance(int64_t ms) { scheduler.Advance(ms); }

    controls::ManualScheduler scheduler{100000};
    const bool timers = [this] {
        AddSupervisionTimers(scheduler);
        return true;
    }();
    FakeClock clock{[this] { return scheduler.NowMs(); }};
    FakeProcesses processes;
    FakeNetwork network;
    PortProbe probe{network};
    FakePort port{processes};
    std::string appFolder = "/srv/root";
    std::string serverRoot = "/srv/root/";
    ServerWatcher watcher{
        kMap, WatcherLinks{port, processes, clock, scheduler, probe, network, appFolder, serverRoot}};
    std::vector<WatchReport> reports;
    std::vector<controls::Connection> connections;
};

TEST_F(LoneWatcher, TakesOverFreezesIsKilledAndTellsItsOwner) {
    const uint32_t pid = processes.PidsOf("map-server").front();
    watcher.Start();
    EXPECT_EQ(watcher.Phase(), P::Running);
    EXPECT_EQ(watcher.Record().ProcessId, pid);
    EXPECT_EQ(port.lines,
              (std::vector<std::string>{"[map-server] was found in memory!",
                                        "Map Server under control [High Priority]", "Listening Map Server"}));
    processes.Find(pid)->IgnoresAskToEnd = true;
    network.Unlisten(5121);
    Advance(5000);  // TTM
    EXPECT_EQ(watcher.Phase(), P::Frozen);
    EXPECT_EQ(watcher.StatusWord(), "Frozen");
    Advance(12000);  // silent for the 10 s timeout, counted from the silent probe
    EXPECT_EQ(watcher.Phase(), P::Ending);
    EXPECT_EQ(reports, (std::vector<WatchReport>{WatchReport::FreezeTimedOut}));
    Advance(2000);  // the freeze grace: killed hard
    EXPECT_EQ(watcher.Phase(), P::Crashed);
    EXPECT_EQ(reports.back(), WatchReport::FreezeKilled);
    EXPECT_EQ(std::count(port.lines.begin(), port.lines.end(), "Map Server crashed, restarting..."), 0);
    EXPECT_EQ(port.lines.back(), "Map Server did not end within 2 s, killed");

    // The owner restarts it.
    watcher.Restart();
    EXPECT_EQ(watcher.Phase(), P::Restarting);
    ASSERT_EQ(processes.Spawns.size(), 1u);
    EXPECT_EQ(processes.Spawns[0].Path, platform::SystemSeparators("/srv/root/map-server"));
    EXPECT_EQ(port.starts, 2);  // the start hook ran for both starts
}

// The capture of a server it started is looked at again after the delay each look asks for, and no
// more once that process is gone; a server taken over is not looked at.
TEST_F(LoneWatcher, TheCaptureOfAStartedServerIsLookedAtAsOftenAsItAsks) {
    watcher.Start();
    EXPECT_TRUE(processes.CaptureChecks.empty());  // taken over: its output is not ours
    watcher.Stop();
    Advance(20000);
    ASSERT_EQ(watcher.Phase(), P::Stopped);

    processes.CaptureCheckDelay = 7;
    watcher.Start();
    ASSERT_EQ(processes.Spawns.size(), 1u);
    const uint32_t pid = watcher.Record().ProcessId;
    ASSERT_NE(pid, 0u);
    EXPECT_EQ(processes.CaptureChecks, (std::vector<uint32_t>{pid}));
    Advance(6);
    EXPECT_EQ(processes.CaptureChecks.size(), 1u);
    Advance(1);
    EXPECT_EQ(processes.CaptureChecks.size(), 2u);
    Advance(70);
    EXPECT_EQ(processes.CaptureChecks.size(), 12u);
    processes.Terminate(pid);
    Advance(7);  // this look finds it gone: the last one
    const size_t looks = processes.CaptureChecks.size();
    Advance(1000);
    EXPECT_EQ(processes.CaptureChecks.size(), looks);
}

// Events raised while a step runs wait for it: the probe that answers at once is handled after the
// step that asked it, so the take-over's lines come before "Listening".
TEST_F(LoneWatcher, EventsRaisedDuringAStepAreHandledAfterIt) {
    std::vector<std::string> seen;
    connections.push_back(
        watcher.StateChanged.Connect([&] { seen.push_back(WatchPhaseName(watcher.Phase())); }));
    watcher.Start();
    // One change for the whole start: take-over, first probe, answer.
    EXPECT_EQ(seen, (std::vector<std::string>{"running"}));
}

TEST_F(LoneWatcher, StopIsReportedWhenTheProcessHasEnded) {
    const uint32_t pid = processes.PidsOf("map-server").front();
    processes.Find(pid)->IgnoresAskToEnd = true;
    watcher.Start();
    watcher.Stop();
    EXPECT_EQ(watcher.Phase(), P::Stopping);
    EXPECT_EQ(watcher.StatusWord(), "Stopping");
    EXPECT_EQ(watcher.ShownPid(), pid) << "the process the stop waits for";
    EXPECT_EQ(std::count(port.lines.begin(), port.lines.end(), "Map Server Stopped!"), 0);
    Advance(15000);  // the stop's grace: the hard kill
    EXPECT_EQ(watcher.Phase(), P::Stopping);
    Advance(kStopWaitIntervalMs);  // the next look finds it gone
    EXPECT_EQ(watcher.Phase(), P::Stopped);
    EXPECT_EQ(reports, (std::vector<WatchReport>{WatchReport::Stopped}));
    EXPECT_EQ(port.lines.back(), "Map Server Stopped!");
    EXPECT_EQ(processes.Find(pid), nullptr);
}

// A server that daemonised leaves a child of its name when its own process ends: the child is
// killed before the restart, and the log says which process it was.
TEST_F(LoneWatcher, WhatRunsOnUnderTheNameAfterACrashIsKilledAndNamed) {
    watcher.Start();
    const uint32_t child = processes.Add("map-server");
    processes.Crash(watcher.Record().ProcessId);
    Advance(5000);  // MCtrl
    EXPECT_EQ(watcher.Phase(), P::Crashed);
    EXPECT_EQ(processes.Find(child), nullptr);
    EXPECT_NE(std::find(port.lines.begin(), port.lines.end(),
                        "Map Server: killed map-server (process " + std::to_string(child) +
                            "), left running after the server's process ended"),
              port.lines.end());
}

// The crash loop's warning quotes the server's last line by its first 200 bytes, a line of a
// megabyte (a dump, a progress bar without line ends) included.
TEST_F(LoneWatcher, TheCrashLoopWarningQuotesTheStartOfAVeryLongLastLine) {
    TempFolder root("tamix-watcher-root");
    serverRoot = root.Path().string() + "/";
    TempFolder::Write(serverRoot + "map-server.console.log", "started\n" + std::string(1 << 20, 'x') + "\n");
    connections.push_back(watcher.Reported.Connect([this](WatchReport r) {
        if (r == WatchReport::Crashed) {
            watcher.Restart();
        }
    }));
    watcher.Start();
    for (int round = 0; round < 5 && watcher.Phase() != P::WaitingToRetry; ++round) {
        processes.Crash(watcher.Record().ProcessId);
        Advance(5000);
    }
    ASSERT_EQ(watcher.Phase(), P::WaitingToRetry);
    const std::string& warning = port.lines.back();
    EXPECT_NE(warning.find("its last output: \"" + std::string(200, 'x') + "...\"; next try at "),
              std::string::npos)
        << warning.substr(0, 300);
    EXPECT_LT(warning.size(), 400u);
}

// The root away for a moment while the server crashed: its restart fails, and it is tried again
// until it starts.
TEST_F(LoneWatcher, ARestartThatCannotStartItIsTriedAgain) {
    connections.push_back(watcher.Reported.Connect([this](WatchReport r) {
        if (r == WatchReport::Crashed) {
            watcher.Restart();
        }
    }));
    watcher.Start();
    processes.SpawnFailures[platform::SystemSeparators("/srv/root/map-server")] =
        "cannot open the console capture file";
    processes.Crash(watcher.Record().ProcessId);
    Advance(5000);  // MCtrl
    EXPECT_EQ(watcher.Phase(), P::WaitingToRetry);
    EXPECT_EQ(port.lines[port.lines.size() - 2],
              "Map Server can't be started: " + platform::SystemSeparators("/srv/root/map-server") +
                  " (cannot open the console capture file)");
    EXPECT_EQ(port.lines.back().rfind("Map Server will be started again at ", 0), 0u) << port.lines.back();
    Advance(10000);  // the first retry fails too, and waits longer
    EXPECT_EQ(watcher.Phase(), P::WaitingToRetry);
    processes.SpawnFailures.clear();
    Advance(30000);
    EXPECT_EQ(watcher.Phase(), P::Restarting);
    EXPECT_NE(watcher.Record().ProcessId, 0u);
}

// A server that freezes long after its start is killed and restarted each time without entering the
// crash loop's backoff; one that freezes again soon after its start does.
TEST_F(LoneWatcher, FreezeKillsCountTowardTheBackoffOnlySoonAfterTheStart) {
    connections.push_back(watcher.Reported.Connect([this](WatchReport r) {
        if (r == WatchReport::FreezeKilled) {
            watcher.Restart();
        }
    }));
    auto freezeAndKill = [this] {
        network.Unlisten(5121);
        for (int k = 0; k < 40 && watcher.Phase() != P::Restarting && watcher.Phase() != P::WaitingToRetry;
             ++k) {
            Advance(1000);
        }
        network.Listen(5121);
    };
    watcher.Start();
    for (int round = 0; round < 4; ++round) {
        Advance(120000);  // runs well past a minute
        ASSERT_EQ(watcher.Phase(), P::Running) << round;
        freezeAndKill();
        EXPECT_EQ(watcher.Phase(), P::Restarting) << round;
        Advance(10000);  // its delay
    }
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(watcher.Phase(), P::Running) << round;
        freezeAndKill();  // froze within a minute of its start
        if (watcher.Phase() == P::WaitingToRetry) {
            EXPECT_EQ(round, 2);
            break;
        }
        Advance(10000);
    }
    EXPECT_EQ(watcher.Phase(), P::WaitingToRetry);
    EXPECT_NE(watcher.StatusText().find("Waiting to retry (next try at "), std::string::npos);
}

// The phase follows a server through its life as the operator sees it, in the launcher.
class WatcherPhases : public SupervisionTest {};

TEST_F(WatcherPhases, StartFreezeRecoveryCrashAndStop) {
    AK(kLogin).Value(1);
    ServerWatcher& w = S().Watcher(kLogin);
    EXPECT_EQ(w.Phase(), P::Stopped);
    EXPECT_EQ(w.StatusWord(), "Stopped");

    S().StartComponent(kLogin);
    EXPECT_EQ(w.Phase(), P::Starting);
    EXPECT_EQ(w.StatusWord(), "Starting");
    f.Advance(3000);  // PrepL
    EXPECT_EQ(w.Phase(), P::Running);
    EXPECT_EQ(w.StatusWord(), "Running");

    network.Unlisten(6900);
    f.Advance(10000);  // TTL, at the default check interval
    EXPECT_EQ(w.Phase(), P::Frozen);
    EXPECT_EQ(w.StatusWord(), "Frozen");
    network.Listen(6900);
    f.Advance(2000);  // TLogin
    EXPECT_EQ(w.Phase(), P::Running);

    const uint32_t pid = C(kLogin).ProcessId;
    processes.Crash(pid);
    f.Advance(5000);  // LCtrl: restarted at once, waiting for its delay again
    EXPECT_EQ(w.Phase(), P::Restarting);
    EXPECT_EQ(w.StatusWord(), "Alarm");
    EXPECT_NE(C(kLogin).ProcessId, pid);
    EXPECT_TRUE(Timer("PrepL").Enabled());

    S().StopComponent(kLogin);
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
    EXPECT_EQ(S().Watcher(kMap).Phase(), P::Restarting);
    EXPECT_FALSE(f.Logged("Listening Map Server"));
    f.Advance(9999);
    EXPECT_FALSE(f.Logged("Listening Map Server"));
    f.Advance(1);
    EXPECT_TRUE(f.Logged("Listening Map Server"));
}

}  // namespace
}  // namespace tamix::testing
