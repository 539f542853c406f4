#include "supervision_fixture.h"

#include <algorithm>

namespace tamix::testing {
namespace {

class CrashWatchdog : public SupervisionTest {
  public:
    // The upgrade trigger's option buttons, made here while the upgrade tab does not exist yet.
    void SelectTrigger(int option) {
        auto& form = P().Form();
        if (!form.Find("optMode", 0)) {
            auto& manual = form.Add<controls::OptionButton>("optMode", 0);
            auto& mapCrash = form.Add<controls::OptionButton>("optMode", 1);
            auto& anyCrash = form.Add<controls::OptionButton>("optMode", 2);
            controls::OptionGroup::Create({&manual, &mapCrash, &anyCrash});
        }
        f.Get<controls::OptionButton>("optMode", option).Value(true);
    }
    // Starts all three and lets the delays run, so every watchdog has seen its window.
    void StartAll() {
        Click(3);
        f.Advance(11000);
    }
    std::vector<std::string> StartsAndStops(size_t mark) const {
        std::vector<std::string> lines;
        for (const auto& line : Since(mark)) {
            if (line.find("Started") != std::string::npos || line.find("Stopped") != std::string::npos ||
                line.find("Autokill") != std::string::npos || line.find("crashed") != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }
};

TEST_F(CrashWatchdog, CrashedServerIsRestartedWithinFiveSeconds) {
    StartAll();
    const uint32_t old = C(kLogin).ProcessId;
    processes.Crash(old);
    const size_t mark = Mark();
    f.Advance(5000);
    EXPECT_EQ(LblErr().Caption().rfind("Login: 2024-03-15 12:", 0), 0u) << LblErr().Caption();
    EXPECT_EQ(KindOf("Login Server crashed, restarting..."), Error);
    EXPECT_EQ(StartsAndStops(mark), (std::vector<std::string>{"Login Server crashed, restarting...",
                                                              "Login Server Started! [Low Priority]"}));
    EXPECT_NE(C(kLogin).ProcessId, old);
    EXPECT_EQ(processes.Spawns.back().Path, InRoot(kExe[kLogin]));
    EXPECT_EQ(W(kLogin).Status(), ComponentStatus::Alarm);  // until the delay has run
    f.Advance(3000);
    EXPECT_EQ(W(kLogin).Status(), ComponentStatus::Running);
}

TEST_F(CrashWatchdog, CrashDisarmsTheProbeAndCountdownFirst) {
    AK(kChar).Value(1);
    StartAll();
    network.Unlisten(6121);
    f.Advance(10000);  // the probe fails: the countdown runs
    ASSERT_TRUE(Timer("TChar").Enabled());
    processes.Crash(C(kChar).ProcessId);
    f.Advance(5000);
    EXPECT_TRUE(f.Logged("Char Server crashed, restarting..."));
    EXPECT_FALSE(Timer("TChar").Enabled());
    EXPECT_FALSE(Timer("TTC").Enabled());
    EXPECT_TRUE(Timer("PrepC").Enabled());  // the restart waits for its delay again
    EXPECT_TRUE(Timer("CCtrl").Enabled());
}

TEST_F(CrashWatchdog, ProcessWithoutAWindowIsKilledAndStartedAgain) {
    const uint32_t detached = Running(kMap, false);
    S().StartComponent(kMap);
    ASSERT_EQ(C(kMap).ProcessId, detached);
    f.Advance(5000);
    EXPECT_EQ(processes.Find(detached), nullptr);
    EXPECT_TRUE(f.Logged("Map Server crashed, restarting..."));
    EXPECT_NE(C(kMap).ProcessId, 0u);
    EXPECT_NE(C(kMap).ProcessId, detached);
}

// With an end watch the watchdog looks no process up while the server lives, and the end the watch
// saw is a crash even when the pid names another process by the time it is looked at.
TEST_F(CrashWatchdog, EndWatchAnswersTheWatchdogAlsoForAReusedPid) {
    struct Case {
        const char* what;
        bool reused;     // the pid is given out again before the end is looked at
        bool delivered;  // the loop tells the watch's end at once (else the next tick finds it)
    };
    const Case cases[] = {
        {"tick", false, false},
        {"tick, pid reused", true, false},
        {"loop", false, true},
        {"loop, pid reused", true, true},
    };
    processes.WatchEnds = true;
    StartAll();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.Advance(35000);  // a restarted server has looked its window up, and no end is a quick one
        const int lookups = consoles.Lookups;
        const int reaps = processes.ReapCalls;
        f.Advance(30000);
        EXPECT_EQ(consoles.Lookups, lookups) << "a held server costs no lookup";
        EXPECT_EQ(processes.ReapCalls - reaps, 3 * 6) << "children are still collected at every tick";
        ASSERT_EQ(processes.EndWatches.size(), 3u);

        const uint32_t old = C(kChar).ProcessId;
        const uint64_t serial = processes.Find(old)->Serial;
        const auto watch = std::find_if(processes.EndWatches.begin(), processes.EndWatches.end(),
                                        [&](const auto& w) { return w.second == serial; });
        ASSERT_NE(watch, processes.EndWatches.end());
        const int fd = watch->first;
        processes.Crash(old);
        if (c.reused) {
            processes.AddAt(old, "bash", "/usr/bin/bash");
        }
        const size_t mark = Mark();
        if (c.delivered) {
            f.scheduler().Ready(base::Waitable(fd), controls::Readiness::Readable);
        } else {
            f.Advance(5000);
        }
        EXPECT_EQ(StartsAndStops(mark), (std::vector<std::string>{"Char Server crashed, restarting...",
                                                                  "Char Server Started [Norm Priority]"}));
        EXPECT_NE(C(kChar).ProcessId, old);
        EXPECT_EQ(processes.EndWatches.count(fd), 0u);
        if (c.reused) {
            EXPECT_NE(processes.Find(old), nullptr) << "the process that got the pid is not the server's";
            processes.Crash(old);
        }
    }
}

// Seconds from the crash line to the next start, for a char server that crashes at once.
std::vector<int> CrashLoopWaits(SupervisionTest& t, int rounds) {
    std::vector<int> waits;
    for (int round = 0; round < rounds; ++round) {
        t.processes.Crash(t.C(kChar).ProcessId);
        const size_t spawns = t.processes.Spawns.size();
        const auto crashes = [&] {
            return std::count(t.f.LogTexts().begin(), t.f.LogTexts().end(),
                              "Char Server crashed, restarting...");
        };
        const auto before = crashes();
        int s = 0;
        while (crashes() == before && s < 10) {
            t.f.Advance(1000);
            ++s;
        }
        int wait = 0;
        while (t.processes.Spawns.size() == spawns && wait < 400) {
            t.f.Advance(1000);
            ++wait;
        }
        waits.push_back(wait);
    }
    return waits;
}

TEST_F(CrashWatchdog, CrashLoopIsRetriedWithAGrowingDelayThatFiveMinutesOfRunningReset) {
    S().StartComponent(kChar);
    EXPECT_EQ(CrashLoopWaits(*this, 8), (std::vector<int>{0, 0, 10, 30, 60, 120, 300, 300}));
    f.Advance(300000);  // it ran 5 minutes: that end is no quick one, and the delays start again
    EXPECT_EQ(CrashLoopWaits(*this, 4), (std::vector<int>{0, 0, 0, 10}));
}

TEST_F(CrashWatchdog, WaitingToRetryIsLoggedShownAndEndedByStop) {
    S().StartComponent(kChar);
    CrashLoopWaits(*this, 2);
    processes.Crash(C(kChar).ProcessId);
    f.Advance(5000);
    const auto& texts = f.LogTexts();
    const auto crash = std::find(texts.rbegin(), texts.rend(), "Char Server crashed, restarting...");
    ASSERT_NE(crash, texts.rend());
    ASSERT_NE(crash, texts.rbegin());
    const std::string warning = *(crash - 1);  // the line right after it
    EXPECT_EQ(
        warning.rfind("Char Server ended within 60 s of its start 3 times in a row; its last output: ", 0),
        0u)
        << warning;
    EXPECT_NE(warning.find("; next try at "), std::string::npos) << warning;
    EXPECT_EQ(KindOf(warning), Warning);
    ServerWatcher& w = S().Watcher(kChar);
    EXPECT_EQ(w.Phase(), WatchPhase::WaitingToRetry);
    EXPECT_EQ(w.StatusWord(), "Waiting to retry");
    EXPECT_EQ(w.StatusText().rfind("Waiting to retry (next try at ", 0), 0u) << w.StatusText();
    EXPECT_EQ(f.Get<controls::Label>("Sem", kChar).ToolTip().rfind("Waiting to retry, next try at ", 0), 0u);
    EXPECT_FALSE(f.Logged("Listening Char Server")) << "not for a server that is not running";

    const size_t spawns = processes.Spawns.size();
    Click(4);  // Stop All ends the loop too
    EXPECT_EQ(w.Phase(), WatchPhase::Stopped);
    EXPECT_EQ(Start(kChar).Caption(), "Start");
    f.Advance(600000);
    EXPECT_EQ(processes.Spawns.size(), spawns);
}

TEST_F(CrashWatchdog, MapFailureTakesTheOthersAlongWhenAsked) {
    struct Case {
        bool restartAll;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {true,
         {"Map Server crashed, restarting...", "Map Server Autokill: Closing Components...",
          "Char Server Stopped!", "Char Server Started [Norm Priority]", "Login Server Stopped!",
          "Login Server Started! [Low Priority]", "Map Server Started [High Priority]"}},
        {false, {"Map Server crashed, restarting...", "Map Server Started [High Priority]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.restartAll);
        f.Destroy();
        processes.Table.clear();
        f.Load();
        AK(3).Value(c.restartAll ? 1 : 0);
        StartAll();
        processes.Crash(C(kMap).ProcessId);
        const size_t mark = Mark();
        f.Advance(5000);
        EXPECT_EQ(StartsAndStops(mark), c.lines);
        EXPECT_EQ(processes.PidsOf(kExe[kMap]).size(), 1u);
    }
}

// A char server that does not act on SIGTERM holds its own restart back, not the launcher: the map
// and the login server come back at once and stay watched while the char server's grace runs.
TEST_F(CrashWatchdog, AStopThatTakesItsGraceHoldsBackOnlyItsOwnRestart) {
    AK(3).Value(1);
    AK(kLogin).Value(1);
    StartAll();
    const uint32_t chr = C(kChar).ProcessId;
    processes.Find(chr)->IgnoresAskToEnd = true;
    processes.Crash(C(kMap).ProcessId);
    f.Advance(5000);
    EXPECT_EQ(W(kChar).Phase(), WatchPhase::Stopping);
    EXPECT_EQ(W(kLogin).Phase(), WatchPhase::Starting);
    EXPECT_EQ(W(kMap).Phase(), WatchPhase::Restarting);
    EXPECT_FALSE(f.Logged("Char Server Stopped!"));
    network.Unlisten(6900);
    f.Advance(10000);  // the login server's probes go on meanwhile
    EXPECT_EQ(W(kLogin).Phase(), WatchPhase::Frozen);
    network.Listen(6900);
    f.Advance(5100);  // the grace is over: killed hard, then started again
    EXPECT_TRUE(f.Logged("Char Server did not end within 15 s, killed"));
    EXPECT_TRUE(f.Logged("Char Server Stopped!"));
    EXPECT_NE(C(kChar).ProcessId, 0u);
    EXPECT_NE(C(kChar).ProcessId, chr);
}

TEST_F(CrashWatchdog, ComponentStoppedByTheOperatorIsStartedAgainWithTheMap) {
    AK(3).Value(1);
    StartAll();
    Click(kChar);  // its window was seen, and the stop keeps it
    ASSERT_EQ(C(kChar).ProcessId, 0u);
    processes.Crash(C(kMap).ProcessId);
    f.Advance(5000);
    EXPECT_NE(C(kChar).ProcessId, 0u);
    EXPECT_EQ(Start(kChar).Caption(), "Stop");
}

TEST_F(CrashWatchdog, UpgradeTriggerThatDoesNotCompleteRestartsAsUsual) {
    SelectTrigger(1);  // "Map crash"
    StartAll();
    processes.Crash(C(kChar).ProcessId);
    processes.Crash(C(kMap).ProcessId);
    f.Advance(5000);
    EXPECT_EQ(processes.PidsOf(kExe[kChar]).size(), 1u);
    EXPECT_EQ(processes.PidsOf(kExe[kMap]).size(), 1u);
    SelectTrigger(2);  // "Any crash"
    P().SetUpgradeStopping(true);
    processes.Crash(C(kLogin).ProcessId);
    f.Advance(5000);
    EXPECT_EQ(processes.PidsOf(kExe[kLogin]).size(), 1u);
}

TEST_F(CrashWatchdog, RestartRunningComponentsUsesTheWindowsSeen) {
    const size_t none = Mark();
    S().RestartRunningComponents();
    EXPECT_TRUE(Since(none).empty());

    S().StartComponent(kLogin);
    S().StartComponent(kMap);
    f.Advance(5000);
    const size_t mark = Mark();
    S().RestartRunningComponents();
    EXPECT_EQ(Since(mark),
              (std::vector<std::string>{"Restarting Server", "Login Server Stopped!",
                                        "Login Server Started! [Low Priority]", "Map Server Stopped!",
                                        "Randomizer Information: Nothing to do!",
                                        "Map Server Started [High Priority]"}))
        << "a map start without rules counts for nothing, so the next one tries again";
}

}  // namespace
}  // namespace tamix::testing
