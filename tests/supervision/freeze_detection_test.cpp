#include "supervision_fixture.h"

#include <algorithm>
#include <string>

namespace tamix::testing {
namespace {

class FreezeDetection : public SupervisionTest {
  public:
    // Seconds of virtual time since the test's mark, for when a line was logged.
    struct Stamped {
        int64_t second;
        std::string text;
    };
    void Watch() {
        P().log();  // the fixture records every entry; stamp them by the scheduler's time here
        stampMark_ = f.LogTexts().size();
        t0_ = f.scheduler().NowMs();
    }
    // Advances second by second, noting when each new line came.
    std::vector<Stamped> Run(int seconds) {
        std::vector<Stamped> out;
        for (int s = 0; s < seconds; ++s) {
            const size_t before = f.LogTexts().size();
            f.Advance(1000);
            for (size_t k = before; k < f.LogTexts().size(); ++k) {
                out.push_back({(f.scheduler().NowMs() - t0_) / 1000, f.LogTexts()[k]});
            }
        }
        return out;
    }
    static const Stamped* FindLine(const std::vector<Stamped>& lines, const std::string& text) {
        for (const auto& l : lines) {
            if (l.text == text) {
                return &l;
            }
        }
        return nullptr;
    }
    size_t ConnectsTo(int port) const {
        return static_cast<size_t>(std::count_if(network.Connects.begin(), network.Connects.end(),
                                                 [port](const auto& c) { return c.Port == port; }));
    }

    size_t stampMark_ = 0;
    int64_t t0_ = 0;
};

TEST_F(FreezeDetection, WithoutAutokillNoConnectionIsEverTried) {
    AK(kLogin).Value(0);
    Watch();
    S().StartComponent(kLogin);
    network.Unlisten(6900);
    const auto lines = Run(120);
    EXPECT_TRUE(network.Connects.empty());
    ASSERT_NE(FindLine(lines, "Listening Login Server"), nullptr);
    EXPECT_EQ(FindLine(lines, "Listening Login Server")->second, 3);
    EXPECT_EQ(W(kLogin).Status(), ComponentStatus::Running);
    EXPECT_EQ(processes.PidsOf(kExe[kLogin]).size(), 1u);
}

TEST_F(FreezeDetection, DelayThenOneProbePerCheckInterval) {
    const int delays[3] = {3, 5, 10};
    for (int i = 0; i < 3; ++i) {
        AK(i).Value(1);
    }
    Watch();
    Click(3);
    const auto lines = Run(40);
    for (int i = 0; i < 3; ++i) {
        const std::string listening = std::string("Listening ") +
                                      (i == 0   ? "Login"
                                       : i == 1 ? "Char"
                                                : "Map") +
                                      " Server";
        ASSERT_NE(FindLine(lines, listening), nullptr) << listening;
        EXPECT_EQ(FindLine(lines, listening)->second, delays[i]);
        // first probe at the delay, then every 10 s up to 40 s
        EXPECT_EQ(ConnectsTo(kPorts[i]), static_cast<size_t>(1 + (40 - delays[i]) / 10)) << i;
        EXPECT_EQ(W(i).Status(), ComponentStatus::Running);
    }
}

TEST_F(FreezeDetection, FrozenServerIsKilledAfterTheTimeoutAndRestarted) {
    AK(kLogin).Value(1);
    TTO(kLogin).Text("20");
    S().StartComponent(kLogin);
    f.Advance(3000);  // listening
    const uint32_t pid = C(kLogin).ProcessId;
    network.Unlisten(6900);
    Watch();
    const auto lines = Run(60);
    const auto* freeze = FindLine(lines, "Login server freeze!... waiting...");
    const auto* kill = FindLine(lines, "Shuting down Login...");
    ASSERT_NE(freeze, nullptr);
    ASSERT_NE(kill, nullptr);
    EXPECT_EQ(freeze->second, 10);
    // Countdown rounds every 2 s, the last one ending with the timeout: silent for exactly 20 s.
    EXPECT_EQ(kill->second, 10 + 20);
    EXPECT_EQ(KindOf("Shuting down Login..."), Error);
    EXPECT_EQ(KindOf("Login server freeze!... waiting..."), Warning);
    EXPECT_EQ(LblErr().Caption().rfind("Login: ", 0), 0u);
    EXPECT_EQ(processes.Find(pid), nullptr);
    // A freeze kill is no crash: it is started again on the freeze's own path.
    EXPECT_EQ(FindLine(lines, "Login Server crashed, restarting..."), nullptr);
    const auto* again = FindLine(lines, "Login Server Started! [Low Priority]");
    ASSERT_NE(again, nullptr);
    EXPECT_LE(again->second - kill->second, 5);
    EXPECT_NE(C(kLogin).ProcessId, 0u);
}

TEST_F(FreezeDetection, RecoveryInsideTheTimeoutKillsNothing) {
    AK(kChar).Value(1);
    AK(kMap).Value(1);
    TTO(kChar).Text("20");
    S().StartComponent(kChar);
    S().StartComponent(kMap);
    f.Advance(10000);
    network.Unlisten(6121);
    network.Unlisten(5121);
    Watch();
    Run(11);  // both frozen
    ASSERT_EQ(W(kChar).Status(), ComponentStatus::Alarm);
    ASSERT_EQ(W(kMap).Status(), ComponentStatus::Alarm);
    network.Listen(6121);
    const auto lines = Run(10);
    EXPECT_NE(FindLine(lines, "Char server is back!"), nullptr);
    EXPECT_EQ(KindOf("Char server is back!"), Info);
    EXPECT_EQ(W(kChar).Status(), ComponentStatus::Running);
    EXPECT_EQ(W(kMap).Status(), ComponentStatus::Alarm);  // only its own status
    EXPECT_TRUE(Timer("TTC").Enabled());
    EXPECT_FALSE(Timer("TChar").Enabled());
    EXPECT_FALSE(f.Logged("Shuting down Char..."));
    EXPECT_EQ(processes.PidsOf(kExe[kChar]).size(), 1u);
}

// With the front ends' coalescing a tick may come up to 5 % of its interval early, or 25 ms late:
// wherever in the probe interval the server freezes, it is still asked to end within the timeout +
// the interval + 3 s, and at worst no later than with exact ticks.
TEST_F(FreezeDetection, CoalescedTicksKeepTheKillWithinItsBound) {
    struct Case {
        int timeout;
        int64_t startAfterMs;  // after the shell's timers: which of their ticks the server's join
    } cases[] = {{5, 137}, {5, 1137}, {5, 1990}, {6, 1137}, {20, 1990}};
    // Milliseconds from the freeze to the request to end.
    auto killAfterMs = [this](const Case& c, int64_t freezeAfterMs, bool coalesced) -> int64_t {
        f.Destroy();
        if (coalesced) {
            f.scheduler().Coalesce(controls::Scheduler::kCoarse);
        }
        processes.Table.clear();
        network.Listen(6900);
        f.Load();
        f.Advance(c.startAfterMs);
        AK(kLogin).Value(1);
        TTO(kLogin).Text(std::to_string(c.timeout));
        S().StartComponent(kLogin);
        f.Advance(3000 + freezeAfterMs);
        network.Unlisten(6900);
        const int64_t frozen = f.scheduler().NowMs();
        const size_t mark = Mark();
        auto asked = [&] {
            const auto lines = Since(mark);
            return std::find(lines.begin(), lines.end(), "Shuting down Login...") != lines.end();
        };
        while (!asked() && f.scheduler().NowMs() - frozen < 60000) {
            f.Advance(10);
        }
        return f.scheduler().NowMs() - frozen;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("timeout " + std::to_string(c.timeout) + ", started " + std::to_string(c.startAfterMs) +
                     " ms after the shell's timers");
        int64_t worstExact = 0;
        int64_t worstCoalesced = 0;
        for (int64_t freezeAfterMs = 0; freezeAfterMs < 10000; freezeAfterMs += 500) {
            worstExact = std::max(worstExact, killAfterMs(c, freezeAfterMs, false));
            worstCoalesced = std::max(worstCoalesced, killAfterMs(c, freezeAfterMs, true));
        }
        EXPECT_LE(worstCoalesced, (c.timeout + 10 + 3) * 1000);
        EXPECT_LE(worstCoalesced, worstExact + 25);
    }
}

TEST_F(FreezeDetection, TakeOverOfAFrozenServerLogsFreezeThenListening) {
    AK(kMap).Value(1);
    Running(kMap);
    network.Unlisten(5121);
    const size_t mark = Mark();
    S().StartComponent(kMap);
    EXPECT_EQ(Since(mark),
              (std::vector<std::string>{"Randomizer Information: Nothing to do!",  // "Map Start", no rules
                                        "[" + kExe[kMap] + "] was found in memory!",
                                        "Map Server under control [High Priority]",
                                        "Map server is freeze!... waiting...", "Listening Map Server"}));
    EXPECT_EQ(W(kMap).Status(), ComponentStatus::Alarm);  // the lamp shows the freeze, not "Listening"
    EXPECT_EQ(W(kMap).StatusWord(), "Frozen");
    EXPECT_TRUE(Timer("TMap").Enabled());
    EXPECT_EQ(ConnectsTo(5121), 2u);  // the probe and the countdown's first probe
}

TEST_F(FreezeDetection, TimeoutChangesTakeEffectAtTheNextCountdownTick) {
    struct Case {
        const char* name;
        const char* newText;  // set 10 s into the countdown
        int killAt;           // seconds after the freeze, -1 for none within 80 s
    };
    const Case cases[] = {
        {"lowered to 5", "5", 12},
        {"emptied: its last number counts", "", 60},
        {"raised", "70", 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.Destroy();
        processes.Table.clear();
        f.Load();
        network.Listen(5121);
        AK(kMap).Value(1);
        TTO(kMap).Text("60");
        S().StartComponent(kMap);
        f.Advance(10000);
        network.Unlisten(5121);
        f.Advance(10000);  // the freeze is seen
        ASSERT_TRUE(f.Logged("Map server is freeze!... waiting..."));
        Watch();
        Run(10);
        TTO(kMap).Text(c.newText);
        const auto lines = Run(70);
        const auto* kill = FindLine(lines, "Shuting down Map...");
        ASSERT_NE(kill, nullptr);
        EXPECT_EQ(kill->second, c.killAt);
    }
}

TEST_F(FreezeDetection, UncheckingDuringTheCountdownStillKills) {
    AK(kLogin).Value(1);
    TTO(kLogin).Text("10");
    S().StartComponent(kLogin);
    f.Advance(3000);
    network.Unlisten(6900);
    f.Advance(10000);
    AK(kLogin).Value(0);
    Watch();
    const auto lines = Run(14);
    EXPECT_NE(FindLine(lines, "Shuting down Login..."), nullptr);
}

// The box is a promise to the operator: checking it (or changing the timeout) for a held server
// arms probing within one check interval, not at the next start.
TEST_F(FreezeDetection, CheckingTheBoxForAHeldServerArmsProbingWithinOneInterval) {
    AK(kChar).Value(0);
    S().StartComponent(kChar);
    f.Advance(6000);
    EXPECT_EQ(ConnectsTo(6121), 0u);
    AK(kChar).Value(1);
    f.Advance(10000);
    EXPECT_EQ(ConnectsTo(6121), 1u);
    // Unchecking and checking while probing runs only pauses it.
    AK(kChar).Value(0);
    f.Advance(30000);
    EXPECT_EQ(ConnectsTo(6121), 1u);
    AK(kChar).Value(1);
    f.Advance(10000);
    EXPECT_EQ(ConnectsTo(6121), 2u);
}

// A port the server cannot listen on (none in the configuration, or out of range) would look frozen
// forever: the healthy server is held without probing instead of being killed after every timeout.
TEST_F(FreezeDetection, APortThatCannotBeListenedOnIsNotProbed) {
    S().SetAddressReader(nullptr);  // the watcher's own address, not conf/ read again at the start
    for (int32_t port : {0, -1, 65536}) {
        SCOPED_TRACE(port);
        AK(kLogin).Value(1);
        TTO(kLogin).Text("5");
        W(kLogin).SetAddress("127.0.0.1", port);
        const size_t mark = Mark();
        S().StartComponent(kLogin);
        const uint32_t pid = C(kLogin).ProcessId;
        f.Advance(120000);
        EXPECT_TRUE(network.Connects.empty());
        const auto lines = Since(mark);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Listening Login Server"), 1);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Login server freeze!... waiting..."), 0);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Shuting down Login..."), 0);
        EXPECT_EQ(processes.PidsOf(kExe[kLogin]), (std::vector<uint32_t>{pid}));
        EXPECT_EQ(W(kLogin).Status(), ComponentStatus::Running);
        S().StopComponent(kLogin);
    }
}

TEST_F(FreezeDetection, HighPortsAreProbedAsThemselves) {
    S().SetAddressReader(nullptr);  // the watcher's own address, not conf/ read again at the start
    AK(kLogin).Value(1);
    W(kLogin).SetAddress("127.0.0.1", 40000);
    network.Listen(40000);
    S().StartComponent(kLogin);
    f.Advance(3000);
    ASSERT_EQ(network.Connects.size(), 1u);
    EXPECT_EQ(network.Connects[0].Port, 40000);
    EXPECT_EQ(W(kLogin).Status(), ComponentStatus::Running);
    EXPECT_FALSE(f.Logged("Login server freeze!... waiting..."));
}

// A stopped server: handshakes complete, nothing is accepted. The probe waits for the acceptance
// without blocking anything, and only one probe connection is ever out.
TEST_F(FreezeDetection, StalledServerIsFrozenAtTheFirstProbeAndSeesOneConnection) {
    AK(kLogin).Value(1);
    AK(kMap).Value(1);
    TTO(kLogin).Text("300");
    S().StartComponent(kLogin);
    S().StartComponent(kMap);
    f.Advance(10000);
    network.Stall(6900);
    Watch();
    const size_t mapProbes = ConnectsTo(5121);
    const auto lines = Run(60);
    const auto* freeze = FindLine(lines, "Login server freeze!... waiting...");
    ASSERT_NE(freeze, nullptr);
    // The next probe 3 s on (TTL every 10 s from the listening line), then 2 s for the acceptance.
    EXPECT_GE(freeze->second, 3 + 2);
    EXPECT_LE(freeze->second, 3 + 2 + 1);
    EXPECT_EQ(network.Waiting(6900), 1u) << "later probes watch the one that waits";
    EXPECT_GT(ConnectsTo(5121), mapProbes + 4) << "the other server was probed meanwhile";
    EXPECT_EQ(W(kLogin).Status(), ComponentStatus::Alarm);
    EXPECT_EQ(network.Resume(6900), 1u);
    f.Advance(2500);
    EXPECT_TRUE(f.Logged("Login server is back!"));
    EXPECT_EQ(W(kLogin).Status(), ComponentStatus::Running);
    EXPECT_EQ(network.Waiting(6900), 0u);
}

TEST_F(FreezeDetection, StalledServerIsAskedToEndThenKilledAfterTheFreezeGrace) {
    AK(kLogin).Value(1);
    TTO(kLogin).Text("5");
    S().StartComponent(kLogin);
    f.Advance(3000);
    const uint32_t pid = C(kLogin).ProcessId;
    processes.Find(pid)->IgnoresAskToEnd = true;
    network.Stall(6900);
    Watch();
    const auto lines = Run(40);
    const auto* kill = FindLine(lines, "Shuting down Login...");
    const auto* hard = FindLine(lines, "Login Server did not end within 2 s, killed");
    const auto* again = FindLine(lines, "Login Server Started! [Low Priority]");
    ASSERT_NE(kill, nullptr);
    ASSERT_NE(hard, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(FindLine(lines, "Login Server crashed, restarting..."), nullptr);
    EXPECT_LE(kill->second, 5 + 10 + 4);
    EXPECT_EQ(hard->second - kill->second, 2);
    // At once: the lines are stamped in whole seconds, and the kill comes mid-second now.
    EXPECT_LE(again->second - hard->second, 1) << "the kill's end restarts it at once";
    EXPECT_EQ(processes.AskedToEnd.front(), pid);
    EXPECT_EQ(processes.HardKills.front(), pid);
}

}  // namespace
}  // namespace tamix::testing
