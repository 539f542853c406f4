#include "core/settings_store.h"

#include <gtest/gtest.h>

#include "controls/controls.h"
#include "launcher/principal.h"
#include "support/launcher_fixture.h"
#include "support/server_names.h"

namespace tamix {
namespace {

using testing::kExe;
using testing::LauncherFixture;

// Stored text -> what start-up makes of it.
TEST(SettingsLoadTest, CheckIntervalsAreRoundedAndClamped) {
    struct Case {
        const char* stored;
        int interval;
    } cases[] = {{"500", 1000},    {"90000", 60000}, {"abc", 1000},      {"2500.5", 2500},
                 {"7500.5", 7500}, {"5000", 5000},   {"12000ms", 12000}, {"", 1000}};
    for (const Case& c : cases) {
        LauncherFixture f;
        f.SetSetting("LoginChkInterval", c.stored);
        f.Load();
        EXPECT_EQ(f.scheduler().FindTimer("TTL")->Interval(), c.interval) << c.stored;
        EXPECT_EQ(f.scheduler().FindTimer("TTC")->Interval(), 10000);
    }
}

TEST(SettingsLoadTest, IndexesOutsideTheirListFallBackToDefaults) {
    struct Case {
        const char* name;
        const char* stored;
        const char* control;
        int index;
        int expected;
    } cases[] = {
        {"LoginPri", "7", "Prior", 0, 1},    {"LoginPri", "abc", "Prior", 0, 1},
        {"LoginPri", "-1", "Prior", 0, 1},   {"LoginPri", "4", "Prior", 0, 4},
        {"CharPri", "0", "Prior", 1, 0},     {"MapPri", "", "Prior", 2, 3},
        {"WriteMode", "3", "LogH", -1, 3},   {"WriteMode", "2.5", "LogH", -1, 2},
        {"WriteMode", "3x", "LogH", -1, 3},  {"WriteMode", "9", "LogH", -1, 0},
        {"WriteMode", "abc", "LogH", -1, 0},
    };
    for (const Case& c : cases) {
        LauncherFixture f;
        f.SetSetting(c.name, c.stored);
        f.Load();
        EXPECT_EQ(f.Get<controls::ComboBox>(c.control, c.index).ListIndex(), c.expected)
            << c.name << "=" << c.stored;
    }
}

TEST(SettingsLoadTest, AnythingButZeroChecksABox) {
    struct Case {
        const char* stored;
        int value;
    } cases[] = {{"0", 0}, {"1", 1}, {"yes", 1}, {"", 1}, {" 0", 1}, {"00", 1}};
    for (const Case& c : cases) {
        LauncherFixture f;
        f.SetSetting("LoginAutoKillEnabled", c.stored);
        f.SetSetting("WriteLog", c.stored);
        f.Load();
        EXPECT_EQ(f.Get<controls::CheckBox>("chkAK", 0).Value(), c.value) << c.stored;
        EXPECT_EQ(f.Get<controls::CheckBox>("WLog").Value(), c.value) << c.stored;
    }
}

TEST(SettingsLoadTest, MissingAndForeignValuesGiveTheDefaults) {
    LauncherFixture f;
    f.registry.SetNonString(f.InstallationKey(), "CharTimeout");
    f.registry.SetNonString(f.InstallationKey(), "MapPri");
    f.Load();
    EXPECT_EQ(f.Get<controls::TextBox>("TTO", 0).Text(), "20");
    EXPECT_EQ(f.Get<controls::TextBox>("TTO", 1).Text(), "300");
    EXPECT_EQ(f.Get<controls::TextBox>("TTO", 2).Text(), "60");
    EXPECT_EQ(f.Get<controls::ComboBox>("Prior", 0).Text(), "Low");
    EXPECT_EQ(f.Get<controls::ComboBox>("Prior", 1).Text(), "Norm");
    EXPECT_EQ(f.Get<controls::ComboBox>("Prior", 2).Text(), "High");
    EXPECT_EQ(f.Get<controls::ComboBox>("LogH").Text(), "Everything");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f.Get<controls::CheckBox>("chkAK", i).Value(), 0);
    }
    EXPECT_EQ(f.Get<controls::CheckBox>("Check2").Value(), 0);
    EXPECT_EQ(f.Get<controls::CheckBox>("SMinimized").Value(), 0);
}

TEST(SettingsLoadTest, ValuesAreReadUnderTheKeyOfThisRoot) {
    LauncherFixture f;
    f.registry.Set("Software\\Tamix\\Servers\\0123456789ABCDEF0123456789ABCDEF", "LoginTimeout", "99");
    f.SetSetting("CharTimeout", "45");
    f.Load();
    EXPECT_EQ(f.principal().SettingsKey, SettingsStore::DeriveSettingsKey(f.ServerRoot()));
    EXPECT_EQ(f.Get<controls::TextBox>("TTO", 0).Text(), "20");
    EXPECT_EQ(f.Get<controls::TextBox>("TTO", 1).Text(), "45");
}

TEST(SettingsLoadTest, StoredTimeoutIsFilteredByItsBox) {
    LauncherFixture f;
    f.SetSetting("MapTimeout", "12a");
    f.Load();
    EXPECT_EQ(f.Get<controls::TextBox>("TTO", 2).Text(), "12");
}

TEST(SettingsSaveTest, WritesEveryValueInTheTableOrder) {
    LauncherFixture f;
    f.AddExecutable(kExe[kLogin]);
    f.AddExecutable(kExe[kChar]);
    f.AddExecutable(kExe[kMap]);
    f.Load();
    f.Get<controls::TextBox>("TTO", 1).Text("77");
    f.Get<controls::ComboBox>("Prior", 2).ListIndex(0);
    f.Get<controls::CheckBox>("chkAutoStart", 1).Value(1);
    f.Get<controls::CheckBox>("chkAK", 3).Value(1);
    f.registry.ClearWrites();
    f.principal().settings().SaveSettings();

    std::vector<std::string> names, data;
    for (const auto& w : f.registry.Writes()) {
        EXPECT_EQ(w.Key, f.InstallationKey());
        names.push_back(w.Name);
        data.push_back(w.Data);
    }
    const std::vector<std::string> expectedNames = {"LoginExe",
                                                    "CharExe",
                                                    "MapExe",
                                                    "LoginTimeout",
                                                    "CharTimeout",
                                                    "MapTimeout",
                                                    "LoginPri",
                                                    "CharPri",
                                                    "MapPri",
                                                    "LoginAutoStart",
                                                    "CharAutoStart",
                                                    "MapAutoStart",
                                                    "WriteLog",
                                                    "WriteMode",
                                                    "StartMinimized",
                                                    "RunAtStartup",
                                                    "LoginAutoKillEnabled",
                                                    "CharAutoKillEnabled",
                                                    "MapAutoKillEnabled",
                                                    "MapFullAutokill",
                                                    "UpdateMode",
                                                    "AutoRandomize",
                                                    "MaxRndDay",
                                                    "MaxRndHour",
                                                    "WindowLeft",
                                                    "WindowTop",
                                                    "WindowWidth",
                                                    "WindowHeight"};
    EXPECT_EQ(names, expectedNames);
    const std::vector<std::string> expectedData =
        {
            kExe[kLogin], kExe[kChar], kExe[kMap], "20", "77", "60", "1", "2", "0", "0",
            "1",          "0",         "0",        "0",  "0",  "0",  "0", "0", "0", "1",
            "0",          "0",         "1",        "1",  "",   "",   "",  ""};  // no window was shown
    EXPECT_EQ(data, expectedData);
}

// Start-up reads the table in its order: Winsock, the window's values, the randomizer's, the window's
// place, then the upgrade's through RefreshUpgradeTab, and "Start Minimized" last.
TEST(SettingsLoadTest, ReadsEveryValueInTheTableOrder) {
    LauncherFixture f;
    f.Make();
    f.registry.ReadNames.clear();
    f.Load();
    std::vector<std::string> names;
    for (const std::string& name : f.registry.ReadNames) {
        if (names.empty() || names.back() != name || name == "AutoRandomize") {
            names.push_back(name);
        }
    }
    const std::vector<std::string> expected = {"Winsock",
                                               "LoginExe",
                                               "CharExe",
                                               "MapExe",
                                               "LoginChkInterval",
                                               "CharChkInterval",
                                               "MapChkInterval",
                                               "LoginTimeout",
                                               "CharTimeout",
                                               "MapTimeout",
                                               "LoginPri",
                                               "CharPri",
                                               "MapPri",
                                               "LoginAutoStart",
                                               "CharAutoStart",
                                               "MapAutoStart",
                                               "WriteLog",
                                               "WriteMode",
                                               "RunAtStartup",
                                               "LoginAutoKillEnabled",
                                               "CharAutoKillEnabled",
                                               "MapAutoKillEnabled",
                                               "MapFullAutokill",
                                               "StopGraceTime",
                                               "FreezeGraceTime",
                                               "AutoRandomize",
                                               "AutoRandomize",
                                               "AutoRandomize",
                                               "MaxRndDay",
                                               "MaxRndHour",
                                               "LastRandomize",
                                               "DayRndCnt",
                                               "HourRndCnt",
                                               "WindowLeft",
                                               "WindowTop",
                                               "WindowWidth",
                                               "WindowHeight",
                                               "LoginFrom",
                                               "CharFrom",
                                               "MapFrom",
                                               "UpdateMode",
                                               "UpgradeBackup",
                                               "UpgradeFullOnly",
                                               "UpgradeSetManual",
                                               "LASTUPDATE",
                                               "StartMinimized"};
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + expected.size()), expected);
}

// How the randomizer and the upgrade bring their values: rows registered after the window's.
TEST(SettingsTableTest, RegisteredRowsAreLoadedAndSavedAfterTheWindowsOwn) {
    LauncherFixture f;
    f.SetSetting("ProbeDay", "4");
    std::vector<std::string> loaded;
    std::string day = "?";
    f.Make().settings().AddRows({
        {"ProbeDay", "1", "",
         [&](const std::string& v) {
             loaded.push_back("day " + v);
             day = v;
         },
         [&] { return day; }},
        {"ProbeHour", "1", "", [&](const std::string& v) { loaded.push_back("hour " + v); }, nullptr},
        {"ProbeMode", "0", "", nullptr, [] { return std::string("2"); }},
    });
    f.Load();
    EXPECT_EQ(loaded, (std::vector<std::string>{"day 4", "hour 1"}));  // stored, then the default

    f.registry.ClearWrites();
    day = "6";
    f.principal().settings().SaveSettings();
    std::vector<std::string> tail;
    for (const auto& w : f.registry.Writes()) {
        tail.push_back(w.Name + "=" + w.Data);
    }
    ASSERT_GE(tail.size(), 3u);
    EXPECT_EQ(tail[tail.size() - 3], "WindowHeight=");  // the last row of the launcher's own table
    EXPECT_EQ(std::vector<std::string>(tail.end() - 2, tail.end()),
              (std::vector<std::string>{"ProbeDay=6", "ProbeMode=2"}));  // a row without save is not written
}

TEST(SettingsSaveTest, SavedValuesComeBackAtTheNextStart) {
    LauncherFixture f;
    f.AddExecutable(kExe[kLogin]);
    f.Load();
    f.Get<controls::TextBox>("TTO", 0).Text("33");
    f.Get<controls::CheckBox>("WLog").Value(1);
    f.Get<controls::ComboBox>("LogH").ListIndex(2);
    f.principal().settings().SaveSettings();
    f.Destroy();
    f.Load();
    EXPECT_EQ(f.Get<controls::TextBox>("TTO", 0).Text(), "33");
    EXPECT_EQ(f.Get<controls::CheckBox>("WLog").Value(), 1);
    EXPECT_EQ(f.Get<controls::ComboBox>("LogH").ListIndex(), 2);
    EXPECT_EQ(f.Get<controls::ComboBox>("Exes", 0).Text(), kExe[kLogin]);
}

// A server missing from the list for a while (copied without its execute bit, being rebuilt) keeps
// its saved name: saving the empty list would make the next start pick the first executable of the
// root for it (every name contains ""), so the char server would be started as the login server.
TEST(SettingsSaveTest, AListWithoutSelectionKeepsItsSavedExecutable) {
    LauncherFixture f;
    f.AddExecutable(kExe[kLogin]);
    f.AddExecutable(kExe[kMap]);
    if (platform::kModeBitsMarkPrograms) {
        f.WriteFile(kExe[kChar], "");  // not executable: not listed
    }                                  // on Windows every *.exe is listed: the file is missing for now
    f.Load();
    ASSERT_EQ(f.Get<controls::ComboBox>("Exes", 1).ListIndex(), -1);
    f.principal().settings().SaveSettings();
    EXPECT_EQ(f.Setting("CharExe"), kServers[kChar].defaultExe);
    f.Destroy();

    f.AddExecutable(kExe[kChar]);
    f.Load();
    EXPECT_EQ(f.Get<controls::ComboBox>("Exes", 1).Text(), kExe[kChar]);
}

// An empty name stored by an earlier launcher means no choice: the default name is looked for.
TEST(SettingsLoadTest, AnEmptySavedExecutableMeansTheDefault) {
    LauncherFixture f;
    for (const std::string& name : {kExe[kChar], kExe[kLogin], kExe[kMap]}) {
        f.AddExecutable(name);
    }
    f.SetSetting("LoginExe", "");
    f.SetSetting("CharExe", "");
    f.Load();
    EXPECT_EQ(f.Get<controls::ComboBox>("Exes", 0).Text(), kExe[kLogin]);
    EXPECT_EQ(f.Get<controls::ComboBox>("Exes", 1).Text(), kExe[kChar]);
}

TEST(SettingsSaveTest, FailedWritesAreSilent) {
    LauncherFixture f;
    f.Load();
    f.registry.FailWrites = true;
    f.principal().settings().SaveSettings();
    EXPECT_TRUE(f.dialogs.Boxes.empty());
    EXPECT_FALSE(f.Setting("LoginTimeout").has_value());
}

class RunEntryTest : public ::testing::Test {
  protected:
    std::string Command() const { return "\"" + f_.InRoot(LauncherExe()) + "\""; }
    LauncherFixture f_;
};

TEST_F(RunEntryTest, StartUpWithTheSettingOnRewritesTheEntry) {
    f_.SetSetting("RunAtStartup", "1");
    f_.Load();
    ASSERT_EQ(f_.autostart.Entries.size(), 1u);
    const auto& entry = f_.autostart.Entries.at(f_.principal().SettingsKey);
    EXPECT_EQ(entry.Name, "TestServer");
    EXPECT_EQ(entry.Command, Command());
}

// The entry starts the launcher that wrote it: the copy in the root as it is, an installed one with
// the root it watches.
TEST_F(RunEntryTest, TheEntryStartsTheRunningLauncher) {
    f_.Load();
    const std::string root = f_.Root();
    const std::pair<std::string, std::string> cases[] = {
        {"", Command()},
        {f_.InRoot(LauncherExe()), Command()},
        {"/usr/bin/tamix-launcher", "\"/usr/bin/tamix-launcher\" --root \"" + root + "\""},
    };
    for (const auto& [own, command] : cases) {
        f_.processes.OwnExecutableValue = own;
        f_.Get<controls::CheckBox>("Check2").Value(1);
        ASSERT_EQ(f_.autostart.Entries.count(f_.principal().SettingsKey), 1u) << own;
        EXPECT_EQ(f_.autostart.Entries.at(f_.principal().SettingsKey).Command, command) << own;
        f_.Get<controls::CheckBox>("Check2").Value(0);
    }
}

// The entry belongs to the installation, whatever its server is called now; the setting is stored
// with it at once.
TEST_F(RunEntryTest, CheckingAndUncheckingStoreTheEntryAndTheSettingTogether) {
    f_.Load();
    auto& box = f_.Get<controls::CheckBox>("Check2");
    box.PerformClick();
    EXPECT_EQ(f_.autostart.Entries.count(f_.principal().SettingsKey), 1u);
    EXPECT_EQ(f_.Setting("RunAtStartup"), "1");
    f_.Get<controls::Label>("SName").Caption("Renamed");
    box.PerformClick();
    EXPECT_TRUE(f_.autostart.Entries.empty());
    EXPECT_EQ(f_.Setting("RunAtStartup"), "0");
}

TEST_F(RunEntryTest, StartUpWithTheSettingOffTouchesNothing) {
    f_.Load();
    EXPECT_EQ(f_.autostart.WriteCount, 0);
    EXPECT_EQ(f_.autostart.DeleteCount, 0);
    EXPECT_FALSE(f_.Setting("RunAtStartup").has_value());
}

TEST_F(RunEntryTest, EmptyServerNameStillHasTheInstallationsEntry) {
    f_.WriteFile("conf/char_athena.conf", "char_port: 6121\n");
    f_.SetSetting("RunAtStartup", "1");
    f_.Load();
    ASSERT_EQ(f_.autostart.Entries.count(f_.principal().SettingsKey), 1u);
    EXPECT_EQ(f_.autostart.Entries.at(f_.principal().SettingsKey).Name, "");
}

TEST(RegistryOperationsTest, ReadGivesTheDefaultForMissingOrForeignValues) {
    LauncherFixture f;
    SettingsStore& s = f.Make().settings();
    EXPECT_EQ(s.ReadRegValue(RegRoot::HKEY_LOCAL_MACHINE, "Software\\Nothing", "X", "dflt"), "dflt");
    f.registry.SetNonString("Software\\Some", "Number");
    EXPECT_EQ(s.ReadRegValue(RegRoot::HKEY_LOCAL_MACHINE, "Software\\Some", "Number", "d"), "d");
    f.registry.Set("Software\\Some", "Nul", std::string("ab\0cd", 5));
    EXPECT_EQ(s.ReadRegValue(RegRoot::HKEY_LOCAL_MACHINE, "Software\\Some", "Nul", ""), "ab");
    EXPECT_TRUE(s.WriteRegValue(RegRoot::HKEY_LOCAL_MACHINE, "Software\\New\\Deep", "V", "1"));
    EXPECT_EQ(s.ReadRegValue(RegRoot::HKEY_LOCAL_MACHINE, "software\\new\\deep", "v", ""), "1");
    s.DeleteRegValue(RegRoot::HKEY_LOCAL_MACHINE, "Software\\New\\Deep", "V");
    s.DeleteRegValue(RegRoot::HKEY_LOCAL_MACHINE, "Software\\Missing", "V");
    EXPECT_EQ(s.ReadRegValue(RegRoot::HKEY_LOCAL_MACHINE, "Software\\New\\Deep", "V", "gone"), "gone");
}

}  // namespace
}  // namespace tamix
