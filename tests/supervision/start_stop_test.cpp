#include "shell/shell.h"
#include "supervision_fixture.h"

#include "core/main_window_layout.h"
#include "core/server_descriptor.h"
#include "core/settings_store.h"

namespace tamix::testing {
namespace {

using StartStop = SupervisionTest;

// kSelect and kSame differ only in the final exclamation mark, so comparing the whole text tells
// which check refused.
constexpr const char* kSelect = "Please, select the right servers from the list";
constexpr const char* kMinTime = "The min autokill time is 5 second, please check.";
constexpr const char* kSame = "Please, select the right servers from the list!";

// The checks are a start's: a stop (Stop All, or a server's button while it runs) is never refused.
TEST_F(StartStop, ChecksRefuseEveryStartAndChangeNothingButNeverAStop) {
    struct Case {
        const char* name;
        std::function<void(StartStop&)> arrange;
        const char* message;  // nullptr: the command goes through
    };
    const Case cases[] = {
        {"empty list", [](StartStop& t) { t.Exes(kChar).ListIndex(-1); }, kSelect},
        {"enabled box below 5",
         [](StartStop& t) {
             t.AK(kMap).Value(1);
             t.TTO(kMap).Text("4");
         },
         kMinTime},
        {"disabled box below 5",
         [](StartStop& t) {
             t.AK(kMap).Value(0);
             t.TTO(kMap).Text("4");
         },
         nullptr},
        {"same executable twice",
         [](StartStop& t) { t.Exes(kMap).ListIndex(t.Exes(kMap).FindItem(kExe[kLogin])); }, kSame},
        {"empty box that never held a number counts as the default",
         [](StartStop& t) {
             t.AK(kLogin).Value(1);
             t.TTO(kLogin).Text("");
         },
         nullptr},
    };
    for (const auto& c : cases) {
        for (int index = 0; index < 5; ++index) {
            SCOPED_TRACE(std::string(c.name) + ", bStart(" + std::to_string(index) + ")");
            f.Destroy();
            processes.Table.clear();
            processes.Spawns.clear();
            f.dialogs.Boxes.clear();
            f.Load();
            c.arrange(*this);
            // Running servers make the stop commands do something.
            if (index == 4 || (index < 3 && index % 2 == 1)) {
                for (int i = 0; i < 3; ++i) {
                    S().StartComponent(i);
                }
            }
            const bool stop = index == 4 || (index < 3 && W(index).Phase() != WatchPhase::Stopped);
            const auto spawnsBefore = processes.Spawns.size();
            const auto pids = std::array{C(0).ProcessId, C(1).ProcessId, C(2).ProcessId};
            Click(index);
            if (c.message && !stop) {
                ASSERT_EQ(f.dialogs.Boxes.size(), 1u);
                EXPECT_EQ(f.dialogs.Boxes[0].Text, c.message);
                EXPECT_EQ(f.dialogs.Boxes[0].Icon, platform::MsgIcon::Exclamation);
                EXPECT_EQ(processes.Spawns.size(), spawnsBefore);
                EXPECT_EQ(pids, (std::array{C(0).ProcessId, C(1).ProcessId, C(2).ProcessId}));
            } else {
                EXPECT_TRUE(f.dialogs.Boxes.empty());
                EXPECT_NE(pids, (std::array{C(0).ProcessId, C(1).ProcessId, C(2).ProcessId}));
            }
        }
    }
}

// The message names no box, so the focus goes to the first one concerned, on its tab, once the
// message has been shown.
TEST_F(StartStop, MinTimeMovesTheFocusToTheBoxConcerned) {
    auto& tabs = f.Get<controls::TabStrip>("SSTab1");
    // Two boxes are too low at once, so the result shows that the first one in order is chosen.
    for (int i : {kChar, kMap}) {
        AK(i).Value(1);
        TTO(i).Text("3");
    }
    // Storing the number of boxes shown so far proves the order: {kChar, 1} means that the message
    // was already up when the focus was asked for.
    std::vector<std::pair<int, size_t>> requests;  // box, message boxes shown by then
    std::vector<controls::Connection> watch;
    for (int i = 0; i < kComponentCount; ++i) {
        watch.push_back(
            TTO(i).FocusRequested.Connect([&, i] { requests.emplace_back(i, f.dialogs.Boxes.size()); }));
    }
    // Begins on the status tab, so that ending on the box's tab takes a real move.
    tabs.Tab(kStatusTab);
    Click(3);
    ASSERT_EQ(f.dialogs.Texts(), std::vector<std::string>{kMinTime});
    EXPECT_EQ(requests, (std::vector<std::pair<int, size_t>>{{kChar, 1}}));
    EXPECT_EQ(tabs.Tab(), TTO(kChar).Place().tab);
    // Without this, the line above would also hold if nothing had moved and the box were on the
    // status tab.
    EXPECT_NE(TTO(kChar).Place().tab, kStatusTab);
}

// A number below the minimum never becomes the box's value: emptied, the box counts as its last
// valid number.
TEST_F(StartStop, EmptiedTimeoutBoxCountsAsItsLastValidNumber) {
    AK(kChar).Value(1);
    TTO(kChar).Text("3");
    TTO(kChar).Text("");
    Click(3);
    EXPECT_TRUE(f.dialogs.Boxes.empty()) << ::testing::PrintToString(f.dialogs.Texts());
    EXPECT_EQ(S().TimeoutSeconds(kChar), kServers[kChar].defaultTimeout);
    Click(4);
    TTO(kChar).Text("30");
    TTO(kChar).Text("");
    f.dialogs.Boxes.clear();
    Click(3);
    EXPECT_TRUE(f.dialogs.Boxes.empty());
    EXPECT_EQ(S().TimeoutSeconds(kChar), 30);
}

// The refusal comes when the box is left (as `set` does): typing "3" on the way to "30" is none.
TEST_F(StartStop, TimeoutBelowTheMinimumIsRefusedWhenTheBoxIsLeft) {
    const char* const kMapDefault = kServers[kMap].defaultTimeoutText;
    ASSERT_EQ(kServers[kMap].defaultTimeout, 60);
    struct Case {
        const char* name;
        std::vector<std::string> typed;  // the box's text after each key
        const char* left;                // the box's text once left
        bool refused;
        int32_t seconds;
    };
    const Case cases[] = {
        {"3 on the way to 30", {"3", "30"}, "30", false, 30},
        {"3 left as it is", {"3"}, kMapDefault, true, 60},
        {"0", {"0"}, kMapDefault, true, 60},
        {"-7", {"-", "-7"}, kMapDefault, true, 60},
        {"5, the minimum", {"5"}, "5", false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.Destroy();
        f.dialogs.Boxes.clear();
        f.Load();
        AK(kMap).Value(1);
        const size_t mark = Mark();
        TTO(kMap).Focus();
        for (const std::string& text : c.typed) {
            TTO(kMap).Text(text);
            EXPECT_TRUE(f.dialogs.Boxes.empty()) << "no refusal while typing";
            EXPECT_GE(S().TimeoutSeconds(kMap), 5) << "the countdown never takes a value below 5";
        }
        TTO(kMap).LoseFocus();
        EXPECT_EQ(TTO(kMap).Text(), c.left);
        EXPECT_EQ(S().TimeoutSeconds(kMap), c.seconds);
        EXPECT_EQ(S().TimeoutText(kMap), std::to_string(c.seconds)) << "what is saved";
        if (c.refused) {
            EXPECT_EQ(f.dialogs.Texts(), std::vector<std::string>{kMinTime});
            EXPECT_EQ(Since(mark), std::vector<std::string>{kMinTime});
        } else {
            EXPECT_TRUE(f.dialogs.Boxes.empty());
        }
        // Every start goes through afterwards.
        f.dialogs.Boxes.clear();
        Click(3);
        EXPECT_TRUE(f.dialogs.Boxes.empty()) << ::testing::PrintToString(f.dialogs.Texts());
        EXPECT_NE(C(kMap).ProcessId, 0u);
    }
}

// As the console's `set TTO(2) 3` does it: focus, type, leave.
TEST_F(StartStop, SetTimeoutBelowTheMinimumKeepsTheLastValidValue) {
    AK(kMap).Value(1);
    ASSERT_TRUE(TTO(kMap).SetFromText("40"));
    ASSERT_TRUE(TTO(kMap).SetFromText("3"));
    EXPECT_EQ(TTO(kMap).Text(), "40");
    EXPECT_EQ(f.dialogs.Texts(), std::vector<std::string>{kMinTime});
    EXPECT_EQ(S().TimeoutSeconds(kMap), 40);
}

// A box still holding a low number (set by code, not left) refuses starts only; stops and Stop All
// go through, so the launcher can always be closed.
TEST_F(StartStop, ALowTimeoutNeverKeepsAServerFromStopping) {
    for (int i = 0; i < 3; ++i) {
        S().StartComponent(i);
    }
    AK(kMap).Value(1);
    TTO(kMap).Text("3");
    Click(kLogin);  // its stop
    EXPECT_EQ(C(kLogin).ProcessId, 0u);
    Click(4);
    EXPECT_TRUE(f.dialogs.Boxes.empty()) << ::testing::PrintToString(f.dialogs.Texts());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(C(i).ProcessId, 0u) << i;
    }
    Click(3);
    EXPECT_EQ(f.dialogs.Texts(), std::vector<std::string>{kMinTime}) << "a start is refused";
}

// A timeout saved below the minimum by an older launcher loads as the default.
TEST_F(StartStop, TimeoutSavedBelowTheMinimumLoadsAsTheDefault) {
    f.Destroy();
    f.SetSetting("MapTimeout", "3");
    f.SetSetting("MapAutoKillEnabled", "1");
    f.Load();
    EXPECT_EQ(TTO(kMap).Text(), kServers[kMap].defaultTimeoutText);
    EXPECT_TRUE(f.Logged(kMinTime));
    Click(3);
    EXPECT_TRUE(f.dialogs.Boxes.empty()) << ::testing::PrintToString(f.dialogs.Texts());
}

// "abc" used to read as 0: saved, and every later start (the unattended one too) refused.
TEST_F(StartStop, TimeoutThatIsNoNumberKeepsAndSavesItsLastValidValue) {
    AK(kMap).Value(1);
    TTO(kMap).Text("45");
    TTO(kMap).Text("abc");
    // The last valid text is put back on assignment, before any start or save reads the box.
    EXPECT_EQ(TTO(kMap).Text(), "45");
    Click(3);
    EXPECT_TRUE(f.dialogs.Boxes.empty());
    EXPECT_NE(C(kMap).ProcessId, 0u);
    P().settings().SaveSettings();
    EXPECT_EQ(f.Setting("MapTimeout"), "45");
}

TEST_F(StartStop, RefusedStartAlsoGoesToTheStatusLog) {
    AK(kChar).Value(1);
    TTO(kChar).Text("3");
    Click(3);
    EXPECT_EQ(f.dialogs.Texts(), std::vector<std::string>{kMinTime});
    EXPECT_TRUE(f.Logged(kMinTime));
    // KindOf looks from the newest entry backwards and gives -1 for a text that was not logged.
    EXPECT_EQ(KindOf(kMinTime), Warning);
}

TEST_F(StartStop, StartsANewProcessHidden) {
    Prior(kLogin).ListIndex(2);
    const size_t mark = Mark();
    Click(kLogin);
    ASSERT_EQ(processes.Spawns.size(), 1u);
    EXPECT_EQ(processes.Spawns[0].Path, InRoot(kExe[kLogin]));
    EXPECT_EQ(processes.Spawns[0].CaptureFile, InRoot(kExe[kLogin] + ".console.log"));
    EXPECT_EQ(C(kLogin).ProcessId, processes.Spawns[0].Pid);
    EXPECT_EQ(Since(mark), std::vector<std::string>{"Login Server Started! [Norm Priority]"});
    EXPECT_EQ(KindOf("Login Server Started! [Norm Priority]"), Info);
    EXPECT_FALSE(Exes(kLogin).Enabled());
    EXPECT_EQ(Start(kLogin).Caption(), "Stop");
    EXPECT_EQ(Start(kLogin).BackColor(), (controls::Color{0, 192, 0}));
    EXPECT_TRUE(Timer("PrepL").Enabled());
    EXPECT_TRUE(Timer("LCtrl").Enabled());
    EXPECT_FALSE(Timer("TTL").Enabled());
    ASSERT_FALSE(processes.PriorityCalls.empty());
    EXPECT_EQ(processes.PriorityCalls.back(),
              std::make_pair(C(kLogin).ProcessId, platform::PriorityLevel::Normal));
    EXPECT_TRUE(network.Connects.empty());  // the first probe waits for the delay
}

TEST_F(StartStop, TakesOverARunningServerAndProbesAtOnce) {
    AK(kLogin).Value(1);
    const uint32_t pid = Running(kLogin);
    Prior(kLogin).ListIndex(3);
    const size_t mark = Mark();
    Click(kLogin);
    EXPECT_TRUE(processes.Spawns.empty());
    EXPECT_EQ(C(kLogin).ProcessId, pid);
    EXPECT_EQ(Since(mark), (std::vector<std::string>{"[" + kExe[kLogin] + "] was found in memory!",
                                                     "Login Server under control! [High Priority]",
                                                     "Listening Login Server"}));
    ASSERT_EQ(network.Connects.size(), 1u);
    EXPECT_EQ(network.Connects[0].Port, 6900);
    EXPECT_EQ(W(kLogin).Status(), ComponentStatus::Running);
    EXPECT_FALSE(Timer("PrepL").Enabled());
    EXPECT_TRUE(Timer("TTL").Enabled());
    EXPECT_EQ(processes.Find(pid)->Priority, platform::PriorityLevel::AboveNormal);
}

TEST_F(StartStop, StartTextsOfCharAndMap) {
    Prior(kChar).ListIndex(0);
    Prior(kMap).ListIndex(4);
    Running(kMap);
    const size_t mark = Mark();
    S().StartComponent(kChar);
    S().StartComponent(kMap);
    // In "Map Start" mode every map start runs the randomizer first; here it has no rules.
    EXPECT_EQ(Since(mark),
              (std::vector<std::string>{
                  "Char Server Started [V-Low Priority]", "Randomizer Information: Nothing to do!",
                  "[" + kExe[kMap] + "] was found in memory!", "Map Server under control [V-High! Priority]",
                  "Listening Map Server"}));
}

TEST_F(StartStop, StartAllStartsOnlyWhatIsNotHeldAndShowsTheStatusTab) {
    S().StartComponent(kLogin);
    S().StartComponent(kChar);
    f.Get<controls::TabStrip>("SSTab1").Tab(1);
    processes.Spawns.clear();
    Click(3);
    ASSERT_EQ(processes.Spawns.size(), 1u);
    EXPECT_EQ(processes.Spawns[0].Path, InRoot(kExe[kMap]));
    EXPECT_EQ(f.Get<controls::TabStrip>("SSTab1").Tab(), 0);
}

TEST_F(StartStop, StopAllStopsOnlyHeldComponentsAndKeepsTheTab) {
    S().StartComponent(kLogin);
    S().StartComponent(kMap);
    const uint32_t byHand = Running(kChar);  // not held: Stop All leaves it
    f.Get<controls::TabStrip>("SSTab1").Tab(1);
    const size_t mark = Mark();
    Click(4);
    // No time has to pass here: these fake processes end as soon as they are asked to, so both
    // lines are there when the click returns.
    EXPECT_EQ(Since(mark), (std::vector<std::string>{"Login Server Stopped!", "Map Server Stopped!"}));
    EXPECT_NE(processes.Find(byHand), nullptr);
    EXPECT_EQ(f.Get<controls::TabStrip>("SSTab1").Tab(), 1);
}

TEST_F(StartStop, StopKillsEveryProcessOfTheNameAndResetsTheControls) {
    AK(kChar).Value(1);
    S().StartComponent(kChar);
    f.Advance(6000);
    const uint32_t second = Running(kChar);
    const uint32_t otherRoot = processes.Add(kExe[kChar], "/srv/other/" + kExe[kChar]);
    const uint32_t window = C(kChar).ConsoleWindow;
    ASSERT_NE(window, 0u);
    Click(kChar);
    EXPECT_EQ(f.LogTexts().back(), "Char Server Stopped!");
    EXPECT_EQ(f.LogKinds().back(), Warning);
    EXPECT_EQ(processes.Find(second), nullptr);
    EXPECT_NE(processes.Find(otherRoot), nullptr);
    EXPECT_EQ(C(kChar).ProcessId, 0u);
    EXPECT_EQ(W(kChar).Status(), ComponentStatus::Stopped);
    EXPECT_EQ(C(kChar).ConsoleWindow, window);  // a stop keeps the last window seen
    // The stop's dark grey lasted only until the status light's next tick; the lamps follow the
    // state at once now, so the stopped lamp shows straight away.
    EXPECT_EQ(f.Get<controls::Label>("Sem", kChar).BackColor(), (controls::Color{192, 192, 192}));
    EXPECT_TRUE(Exes(kChar).Enabled());
    EXPECT_EQ(Start(kChar).Caption(), "Start");
    EXPECT_EQ(Start(kChar).BackColor(), (controls::Color{192, 192, 192}));
    for (const char* name : {"PrepC", "TTC", "TChar", "CCtrl"}) {
        EXPECT_FALSE(Timer(name).Enabled()) << name;
    }
}

// Its ports may still be open, so a start right after the stop would find them taken. Another
// root's ending process is none of its business.
TEST_F(StartStop, StopWaitsUntilTheKilledProcessHasEnded) {
    S().StartComponent(kMap);
    const uint32_t pid = C(kMap).ProcessId;
    processes.Find(pid)->EndsAfterKillIn = 3;
    const uint32_t otherRoots = processes.Add(kExe[kMap], "/srv/other-root/" + kExe[kMap]);
    processes.Find(otherRoots)->EndingFor = 1000;
    Click(kMap);
    EXPECT_EQ(S().Watcher(kMap).Phase(), WatchPhase::Stopping);
    EXPECT_EQ(Start(kMap).Caption(), "Stop");
    f.Advance(500);  // the stop's wait runs on the scheduler
    EXPECT_EQ(processes.Find(pid), nullptr) << "the stop ended before the killed process";
    EXPECT_EQ(processes.AskedToEnd, (std::vector<uint32_t>{pid}));  // SIGTERM: it saves
    EXPECT_NE(processes.Find(otherRoots), nullptr);
    EXPECT_EQ(processes.Terminated, (std::vector<uint32_t>{pid}));
    EXPECT_EQ(Start(kMap).Caption(), "Start");
    EXPECT_EQ(f.LogTexts().back(), "Map Server Stopped!");
}

TEST_F(StartStop, StopGivesUpOnAProcessThatWillNotEnd) {
    S().SetStopGiveUpMs(30);
    S().StartComponent(kMap);
    processes.Find(C(kMap).ProcessId)->Unkillable = true;
    const uint32_t pid = C(kMap).ProcessId;
    Click(kMap);
    f.Advance(14950);
    EXPECT_TRUE(processes.HardKills.empty()) << "the hard kill waits for the grace";
    f.Advance(60);
    ASSERT_FALSE(processes.HardKills.empty());
    EXPECT_EQ(processes.HardKills.front(), pid);
    EXPECT_TRUE(f.Logged("Map Server did not end within 15 s, killed"));
    EXPECT_EQ(KindOf("Map Server did not end within 15 s, killed"), Warning);
    EXPECT_EQ(Start(kMap).Caption(), "Stop");
    f.Advance(100);  // the give-up bound (shortened here) counts from the hard kill
    const std::string line =
        "Map Server: " + kExe[kMap] + " (process " + std::to_string(pid) + ") could not be ended, giving up";
    EXPECT_EQ(f.LogTexts().back(), line);
    EXPECT_EQ(f.LogKinds().back(), Error);
    EXPECT_EQ(Start(kMap).Caption(), "Start");
}

TEST_F(StartStop, GracesAreSettingsOfTheInstallation) {
    // The graces are picked up at load, so the launcher is taken down, the settings written and a
    // new one loaded.
    f.Destroy();
    processes.Table.clear();
    f.SetSetting("StopGraceTime", "2");
    f.SetSetting("FreezeGraceTime", "1");
    f.Load();
    EXPECT_EQ(S().Watcher(kMap).StopGrace(), 2);
    EXPECT_EQ(S().Watcher(kMap).FreezeGrace(), 1);
    S().StartComponent(kMap);
    processes.Find(C(kMap).ProcessId)->IgnoresAskToEnd = true;
    Click(kMap);
    // The 2 s grace plus 100 ms. With the usual 15 s the stop would still be waiting here.
    f.Advance(2100);
    EXPECT_TRUE(f.Logged("Map Server did not end within 2 s, killed"));
    EXPECT_EQ(Start(kMap).Caption(), "Start");
}

TEST_F(StartStop, ServerThatEndsOnTheRequestIsNeverKilledHard) {
    S().StartComponent(kLogin);
    S().StartComponent(kChar);
    processes.Find(C(kChar).ProcessId)->IgnoresAskToEnd = true;  // a hung char server
    const uint32_t login = C(kLogin).ProcessId;
    Click(4);  // Stop All
    // 20 s go past the 15 s grace, so the hung server gets its hard kill, and a kill wrongly aimed
    // at the login server would show as well.
    f.Advance(20000);
    EXPECT_EQ(std::count(processes.HardKills.begin(), processes.HardKills.end(), login), 0);
    EXPECT_TRUE(f.Logged("Char Server did not end within 15 s, killed"));
    EXPECT_FALSE(f.Logged("Login Server did not end within 15 s, killed"));
    EXPECT_EQ(Start(kChar).Caption(), "Start");
    EXPECT_EQ(Start(kLogin).Caption(), "Start");
}

TEST_F(StartStop, ServerThatCannotBeStartedIsLeftStopped) {
    processes.SpawnFailures[InRoot(kExe[kChar])] = "Permission denied";
    AK(kChar).Value(1);
    Click(kChar);
    EXPECT_EQ(f.LogTexts().back(),
              "Char Server can't be started: " + InRoot(kExe[kChar]) + " (Permission denied)");
    EXPECT_EQ(f.LogKinds().back(), Error);
    EXPECT_EQ(C(kChar).ProcessId, 0u);
    EXPECT_EQ(W(kChar).Status(), ComponentStatus::Stopped);
    EXPECT_TRUE(Exes(kChar).Enabled());
    EXPECT_EQ(Start(kChar).Caption(), "Start");
    for (const char* name : {"PrepC", "TTC", "TChar", "CCtrl"}) {
        EXPECT_FALSE(Timer(name).Enabled()) << name;
    }
    f.Advance(60000);  // no watchdog restarts it behind the operator's back
    EXPECT_EQ(processes.Spawns.size(), 1u);
}

TEST_F(StartStop, AutomaticStartWithoutASelectionSaysSo) {
    Exes(kLogin).ListIndex(-1);
    S().StartComponent(kLogin);
    EXPECT_TRUE(processes.Spawns.empty());
    EXPECT_EQ(f.LogTexts().back(),
              "Login Server can't be started: " + f.ServerRoot() + " (no executable is selected)");
    EXPECT_EQ(Start(kLogin).Caption(), "Start");
}

// A close right after a stop: the launcher ends only when the stop is through, so a server that
// ignored SIGTERM still gets its hard kill; meanwhile the loop goes on (the others are watched).
TEST_F(StartStop, ACloseRightAfterAStopWaitsForItsHardKill) {
    S().StartComponent(kChar);
    const uint32_t chr = C(kChar).ProcessId;
    processes.Find(chr)->IgnoresAskToEnd = true;
    Click(kChar);
    EXPECT_EQ(S().Watcher(kChar).StatusWord(), "Stopping");
    EXPECT_FALSE(f.Logged("Char Server Stopped!"));
    ASSERT_TRUE(f.principal().shell().RequestClose());
    EXPECT_FALSE(f.principal().ExitRequested());
    f.Advance(15000);
    EXPECT_EQ(std::count(processes.HardKills.begin(), processes.HardKills.end(), chr), 1);
    f.Advance(kStopWaitIntervalMs);
    EXPECT_TRUE(f.Logged("Char Server Stopped!"));
    EXPECT_TRUE(f.Logged("Char Server did not end within 15 s, killed"));
    EXPECT_TRUE(f.principal().ExitRequested());
}

}  // namespace
}  // namespace tamix::testing
