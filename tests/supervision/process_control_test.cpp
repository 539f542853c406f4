#include "supervision_fixture.h"

namespace tamix::testing {
namespace {

using ProcessControl = SupervisionTest;

TEST_F(ProcessControl, FindsTheFirstProcessOfTheNameIgnoringCase) {
    const uint32_t first = processes.Add("login-server", InRoot("login-server"));
    processes.Add("login-server", InRoot("login-server"));
    EXPECT_EQ(S().FindProcessId("Login-Server"), first);
    EXPECT_EQ(S().FindProcessId("LOGIN-SERVER"), first);
    EXPECT_EQ(S().FindProcessId("login-serve"), 0u);
    EXPECT_EQ(S().FindProcessId("char-server"), 0u);
}

TEST_F(ProcessControl, EmptyNameTakesNoSnapshot) {
    const int before = processes.SnapshotCount;
    EXPECT_EQ(S().FindProcessId(""), 0u);
    S().KillProcessesByName("");
    EXPECT_EQ(processes.SnapshotCount, before);
}

TEST_F(ProcessControl, SeveralNamesAreFoundFromOneSnapshot) {
    processes.Add("char-server", "/srv/other-root/char-server");
    const uint32_t map = Running(kMap);
    const uint32_t chr = Running(kChar);
    const uint32_t login = Running(kLogin);
    const int before = processes.SnapshotCount;
    EXPECT_EQ(
        S().FindProcessIds({"MAP-SERVER", "char-server", "", "login-serve", "Login-Server", "map-server"}),
        (std::vector<uint32_t>{map, chr, 0, 0, login, map}));
    EXPECT_EQ(processes.SnapshotCount, before + 1);
    EXPECT_EQ(S().FindProcessIds({"", ""}), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(processes.SnapshotCount, before + 1);
}

TEST_F(ProcessControl, AnotherInstallationsServerIsNeitherFoundNorKilled) {
    const uint32_t other = processes.Add("map-server", "/srv/other-root/map-server");
    const uint32_t unknownPath = processes.Add("map-server", "");  // path unreadable: cannot tell
    const uint32_t inSubfolder = processes.Add("map-server", InRoot("old/map-server"));
    EXPECT_EQ(S().FindProcessId("map-server"), unknownPath);
    S().KillProcessesByName("map-server");
    EXPECT_NE(processes.Find(other), nullptr);
    EXPECT_NE(processes.Find(inSubfolder), nullptr);
    EXPECT_EQ(processes.Find(unknownPath), nullptr);
}

TEST_F(ProcessControl, AnEndingProcessIsNeitherFoundNorKilled) {
    const uint32_t ending = processes.Add("map-server", InRoot("map-server"));
    processes.Find(ending)->EndingFor = 100;
    const uint32_t live = processes.Add("map-server", InRoot("map-server"));
    EXPECT_EQ(S().FindProcessId("map-server"), live);
    EXPECT_EQ(S().FindProcessIds({"map-server"}), (std::vector<uint32_t>{live}));
    processes.Crash(live);
    EXPECT_EQ(S().FindProcessId("map-server"), 0u);
    S().KillProcessesByName("map-server");
    EXPECT_TRUE(processes.Terminated.empty());
}

TEST_F(ProcessControl, TheLaunchersOwnProcessIsNeverAServer) {
    processes.OwnPidValue = processes.Add("tamix-launcher", InRoot("tamix-launcher"));
    EXPECT_EQ(S().FindProcessId("tamix-launcher"), 0u);
    EXPECT_EQ(S().FindProcessIds({"tamix-launcher"}), (std::vector<uint32_t>{0}));
    S().KillProcessesByName("tamix-launcher");
    EXPECT_TRUE(processes.Terminated.empty());
}

TEST_F(ProcessControl, KillsEveryProcessOfTheName) {
    Running(kChar);
    Running(kChar);
    const uint32_t login = Running(kLogin);
    S().KillProcessesByName("CHAR-SERVER");
    EXPECT_TRUE(processes.PidsOf("char-server").empty());
    EXPECT_NE(processes.Find(login), nullptr);
}

TEST_F(ProcessControl, WindowOnlyForAProcessThatHasOne) {
    const uint32_t withWindow = Running(kMap);
    const uint32_t without = Running(kLogin, false);
    EXPECT_EQ(S().FindProcessWindow(withWindow), FakeConsoleWindows::WindowOf(withWindow));
    EXPECT_EQ(S().FindProcessWindow(without), 0u);
    EXPECT_EQ(S().FindProcessWindow(0), 0u);
}

TEST_F(ProcessControl, PriorityClassesOfTheList) {
    const std::pair<int, uint32_t> table[] = {{0, 0x40}, {1, 0x4000}, {2, 0x20}, {3, 0x8000},
                                              {4, 0x80}, {-1, 0},     {5, 0}};
    for (auto [index, cls] : table) {
        EXPECT_EQ(Supervision::PriorityClassOf(index), cls) << index;
        // The list's order is the levels' order; no class is no level.
        EXPECT_EQ(Supervision::PriorityLevelOf(cls),
                  cls == 0 ? std::nullopt : std::optional(static_cast<platform::PriorityLevel>(index)))
            << index;
    }
}

TEST_F(ProcessControl, PriorityOfAStoppedComponentChangesNothing) {
    const size_t mark = Mark();
    processes.PriorityCalls.clear();
    Prior(kLogin).ListIndex(4);
    EXPECT_TRUE(processes.PriorityCalls.empty());
    EXPECT_TRUE(Since(mark).empty());
}

TEST_F(ProcessControl, PriorityOfARunningComponentIsSetAndLogged) {
    struct Case {
        int component;
        int index;
        platform::PriorityLevel level;
        const char* line;
    };
    const Case cases[] = {
        {kLogin, 0, platform::PriorityLevel::Idle, "Login Server running with V-Low priority."},
        {kChar, 4, platform::PriorityLevel::High, "Char Server running with V-High! priority"},
        {kMap, 1, platform::PriorityLevel::BelowNormal, "Map Server running with Low priority"},
    };
    for (const auto& c : cases) {
        C(c.component).ProcessId = Running(c.component);
        Prior(c.component).ListIndex(2);
        processes.PriorityCalls.clear();
        Prior(c.component).ListIndex(c.index);
        ASSERT_EQ(processes.PriorityCalls.size(), 1u);
        EXPECT_EQ(processes.PriorityCalls[0], std::make_pair(C(c.component).ProcessId, c.level));
        EXPECT_EQ(f.LogTexts().back(), c.line);
        EXPECT_EQ(f.LogKinds().back(), Warning);
    }
}

TEST_F(ProcessControl, ShowButtonTogglesTheConsole) {
    C(kMap).ConsoleWindow = 4242;
    auto& show = f.Get<controls::OptionButton>("opt_ShowWin", kMap);
    show.PerformClick();
    show.PerformClick();
    show.PerformClick();
    ASSERT_EQ(consoles.Shows.size(), 3u);
    EXPECT_FALSE(consoles.Shows[0].Hide);
    EXPECT_TRUE(consoles.Shows[1].Hide);
    EXPECT_FALSE(consoles.Shows[2].Hide);
    EXPECT_EQ(consoles.Shows[0].Window, 4242u);
    EXPECT_EQ(C(kMap).WindowShown, 1);
}

TEST_F(ProcessControl, ShowWithoutAConsoleChangesOnlyTheToggle) {
    f.Get<controls::OptionButton>("opt_ShowWin", kMap).PerformClick();
    EXPECT_TRUE(consoles.Shows.empty());
    EXPECT_EQ(C(kMap).WindowShown, 1);
}

}  // namespace
}  // namespace tamix::testing
