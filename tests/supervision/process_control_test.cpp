#include "supervision_fixture.h"

#include <filesystem>
#include <fstream>

#include "support/special_files.h"

namespace tamix::testing {
namespace {

using ProcessControl = SupervisionTest;

TEST_F(ProcessControl, FindsTheFirstProcessOfTheNameIgnoringCase) {
    const uint32_t first = processes.Add(kExe[kLogin], InRoot(kExe[kLogin]));
    processes.Add(kExe[kLogin], InRoot(kExe[kLogin]));
    EXPECT_EQ(S().FindProcessId("Login-Server" + Suffix()), first);
    EXPECT_EQ(S().FindProcessId("LOGIN-SERVER" + Suffix()), first);
    EXPECT_EQ(S().FindProcessId("login-serve"), 0u);
    EXPECT_EQ(S().FindProcessId(kExe[kChar]), 0u);
}

TEST_F(ProcessControl, EmptyNameTakesNoSnapshot) {
    const int before = processes.SnapshotCount;
    EXPECT_EQ(S().FindProcessId(""), 0u);
    S().KillProcessesByName("");
    EXPECT_EQ(processes.SnapshotCount, before);
}

TEST_F(ProcessControl, SeveralNamesAreFoundFromOneSnapshot) {
    processes.Add(kExe[kChar], "/srv/other-root/" + kExe[kChar]);
    const uint32_t map = Running(kMap);
    const uint32_t chr = Running(kChar);
    const uint32_t login = Running(kLogin);
    const int before = processes.SnapshotCount;
    EXPECT_EQ(S().FindProcessIds({"MAP-SERVER" + Suffix(), kExe[kChar], "", "login-serve",
                                  "Login-Server" + Suffix(), kExe[kMap]}),
              (std::vector<uint32_t>{map, chr, 0, 0, login, map}));
    EXPECT_EQ(processes.SnapshotCount, before + 1);
    EXPECT_EQ(S().FindProcessIds({"", ""}), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(processes.SnapshotCount, before + 1);
}

// A process is this installation's only when that is established; anything that cannot say is foreign.
TEST_F(ProcessControl, OnlyProcessesEstablishedAsThisRootsAreFoundAndKilled) {
    struct Case {
        const char* what;
        std::string exePath;
        bool byLauncher, owner;
        std::string cwd;
        bool ours;
    };
    const std::string root = f.Root();
    const Case cases[] = {
        {"in the root", InRoot(kExe[kMap]), false, false, "", true},
        {"in another root", "/srv/other-root/" + kExe[kMap], false, false, "", false},
        {"in a subfolder of the root", InRoot("old/map-server"), false, false, "", false},
        {"unreadable, nothing else known", "", false, false, "", false},
        {"unreadable, another user's in the root", "", false, false, root, false},
        {"unreadable, ours elsewhere", "", false, true, "/srv/other-root", false},
        {"unreadable, ours in the root", "", false, true, root + "/", true},
        {"started or killed here", "", true, false, "", true},
        {"started here, since replaced", "/srv/new-build/" + kExe[kMap], true, false, "", true},
    };
    for (const auto& c : cases) {
        processes.Table.clear();
        processes.Terminated.clear();
        const uint32_t pid = processes.Add(kExe[kMap], c.exePath);
        auto* p = processes.Find(pid);
        p->ByThisLauncher = c.byLauncher;
        p->OwnerIsLauncherUser = c.owner;
        p->WorkingDir = c.cwd;
        EXPECT_EQ(S().FindProcessId(kExe[kMap]), c.ours ? pid : 0u) << c.what;
        EXPECT_EQ(S().FindProcessIds({kExe[kMap]}), (std::vector<uint32_t>{c.ours ? pid : 0u})) << c.what;
        S().KillProcessesByName(kExe[kMap]);
        EXPECT_EQ(processes.Find(pid) == nullptr, c.ours) << c.what;
    }
}

// The operator's map-server may be a link to a build outside the root, under another name.
TEST_F(ProcessControl, AServerLinkedOutOfTheRootIsFoundAndKilled) {
    const std::string outside = f.Root() + "-builds";
    std::filesystem::create_directories(outside);
    std::ofstream(outside + "/map-server-2.1") << "binary";
    std::ofstream(outside + "/" + kExe[kMap]) << "binary";
    std::filesystem::remove(InRoot(kExe[kMap]));
    if (!MakeSymlink(outside + "/map-server-2.1", InRoot(kExe[kMap]))) {
        GTEST_SKIP() << "this process cannot make symbolic links here";
    }
    std::filesystem::remove(InRoot(kExe[kChar]));
    ASSERT_TRUE(MakeSymlink(outside + "/" + kExe[kMap], InRoot(kExe[kChar])));
    const uint32_t linked = processes.Add("map-server-2.1", outside + "/map-server-2.1");
    const uint32_t sameNameElsewhere = processes.Add(kExe[kMap], outside + "/" + kExe[kMap]);
    EXPECT_EQ(S().FindProcessId(kExe[kMap]), linked);
    // The root's char-server is the file named map-server out there.
    EXPECT_EQ(S().FindProcessIds({kExe[kChar], kExe[kMap]}),
              (std::vector<uint32_t>{sameNameElsewhere, linked}));
    S().KillProcessesByName(kExe[kMap]);
    EXPECT_EQ(processes.Find(linked), nullptr);
    EXPECT_NE(processes.Find(sameNameElsewhere), nullptr) << "not the file the root's map-server is";
    std::filesystem::remove_all(outside);
}

TEST_F(ProcessControl, AnEndingProcessIsNeitherFoundNorKilled) {
    const uint32_t ending = processes.Add(kExe[kMap], InRoot(kExe[kMap]));
    processes.Find(ending)->EndingFor = 100;
    const uint32_t live = processes.Add(kExe[kMap], InRoot(kExe[kMap]));
    EXPECT_EQ(S().FindProcessId(kExe[kMap]), live);
    EXPECT_EQ(S().FindProcessIds({kExe[kMap]}), (std::vector<uint32_t>{live}));
    processes.Crash(live);
    EXPECT_EQ(S().FindProcessId(kExe[kMap]), 0u);
    S().KillProcessesByName(kExe[kMap]);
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
    S().KillProcessesByName("CHAR-SERVER" + Suffix());
    EXPECT_TRUE(processes.PidsOf(kExe[kChar]).empty());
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
        W(c.component).RecordForTesting().ProcessId = Running(c.component);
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
    S().StartComponent(kMap);
    f.Advance(5000);  // the watchdog finds its console
    const uint32_t window = C(kMap).ConsoleWindow;
    ASSERT_NE(window, 0u);
    auto& show = f.Get<controls::OptionButton>("opt_ShowWin", kMap);
    show.PerformClick();
    show.PerformClick();
    show.PerformClick();
    ASSERT_EQ(consoles.Shows.size(), 3u);
    EXPECT_FALSE(consoles.Shows[0].Hide);
    EXPECT_TRUE(consoles.Shows[1].Hide);
    EXPECT_FALSE(consoles.Shows[2].Hide);
    EXPECT_EQ(consoles.Shows[0].Window, window);
    EXPECT_EQ(C(kMap).WindowShown, 1);
}

TEST_F(ProcessControl, ShowWithoutAConsoleChangesOnlyTheToggle) {
    f.Get<controls::OptionButton>("opt_ShowWin", kMap).PerformClick();
    EXPECT_TRUE(consoles.Shows.empty());
    EXPECT_EQ(C(kMap).WindowShown, 1);
}

}  // namespace
}  // namespace tamix::testing
