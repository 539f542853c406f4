#include "launcher/startup.h"

#include <gtest/gtest.h>

#include "controls/controls.h"
#include "launcher/principal.h"
#include "core/settings_store.h"
#include "support/launcher_fixture.h"

namespace tamix {
namespace {

using testing::LauncherFixture;

class StartupTest : public ::testing::Test {
  protected:
    std::vector<std::string> LogTexts() const { return f_.LogTexts(); }
    LauncherFixture f_;
};

TEST_F(StartupTest, ReadyStartLogsTheFirstLinesAndEndsOnTheConfigurationTab) {
    f_.Load();
    EXPECT_FALSE(f_.principal().ExitRequested());
    const std::vector<std::string> expected = {"Tamix Launcher v.1.2.3", "Login Server:  127.0.0.1:6900",
                                               "Char Server:  127.0.0.1:6121", "Map Server:  127.0.0.1:5121",
                                               "Launcher Ready!"};
    EXPECT_EQ(LogTexts(), expected);
    EXPECT_EQ(f_.Get<controls::TabStrip>("SSTab1").Tab(), 1);
    EXPECT_EQ(f_.Get<controls::Window>("Principal").Caption(), "[TestServer] - Tamix Launcher");
    EXPECT_EQ(f_.principal().ServerRoot, f_.Root() + "/");
    for (const Component& c : f_.principal().Components) {
        EXPECT_EQ(c.Status, ComponentStatus::Stopped);
    }
}

TEST_F(StartupTest, OutsideAServerRootItRefusesAndEnds) {
    f_.RemoveFile("conf/login_athena.conf");
    f_.Load();
    EXPECT_TRUE(f_.principal().ExitRequested());
    EXPECT_NE(f_.principal().ExitCode(), 0);
    ASSERT_EQ(f_.dialogs.Boxes.size(), 1u);
    EXPECT_EQ(f_.dialogs.Boxes[0].Text,
              "Please, copy and start this application inside your eAthena / Freya Server Root!");
    EXPECT_EQ(f_.dialogs.Boxes[0].Icon, platform::MsgIcon::Critical);
    EXPECT_EQ(f_.dialogs.Boxes[0].Buttons, platform::MsgButtons::Ok);
    EXPECT_TRUE(LogTexts().empty());
    EXPECT_TRUE(f_.registry.Writes().empty());
}

TEST_F(StartupTest, MissingOrEmptyConfigurationEndsWithItsMessage) {
    struct Case {
        const char* file;
        bool empty;
    } cases[] = {{"char_athena.conf", false},
                 {"char_athena.conf", true},
                 {"map_athena.conf", false},
                 {"map_athena.conf", true}};
    for (const Case& c : cases) {
        LauncherFixture f;
        if (c.empty) {
            f.WriteFile(std::string("conf/") + c.file, "");
        } else {
            f.RemoveFile(std::string("conf/") + c.file);
        }
        f.Load();
        EXPECT_TRUE(f.principal().ExitRequested()) << c.file;
        ASSERT_EQ(f.dialogs.Boxes.size(), 1u);
        EXPECT_EQ(f.dialogs.Boxes[0].Text, f.ServerRoot() + c.file + " file can't be loaded");
        EXPECT_EQ(f.eventLog.Lines.size(), c.empty ? 1u : 0u) << c.file;
        EXPECT_TRUE(f.LogTexts().empty());
    }
}

TEST_F(StartupTest, WinsockFailureEndsBeforeAnythingElse) {
    f_.network.StartupResult = 10092;
    f_.Load();
    EXPECT_TRUE(f_.principal().ExitRequested());
    ASSERT_EQ(f_.dialogs.Boxes.size(), 1u);
    EXPECT_EQ(f_.dialogs.Boxes[0].Text, "Winsock.dll version out of range.");
    EXPECT_EQ(f_.dialogs.Boxes[0].Icon, platform::MsgIcon::Critical);
    EXPECT_TRUE(f_.principal().ServerRoot.empty());
}

TEST_F(StartupTest, ConfigurationValuesFollowTheLineRule) {
    f_.WriteFile("conf/char_athena.conf",
                 "login_ip: 10.0.0.1\r\n"
                 "  login_port: 1111\r\n"
                 "//char_port: 2222\r\n"
                 "login_port:6900\r\n"
                 "server_name:   My Server  \r\n"
                 "char_ip:192.168.0.5\r\n");
    f_.WriteFile("conf/map_athena.conf", "map_port: 5121\nmap_port: 5122\nMap_ip: 1.2.3.4\n");
    f_.Load();
    const auto& c = f_.principal().Components;
    EXPECT_EQ(c[kLogin].Host, " 10.0.0.1");
    EXPECT_EQ(c[kLogin].Port, 6900);
    EXPECT_EQ(c[kChar].Host, "192.168.0.5");
    EXPECT_EQ(c[kChar].Port, 0);
    EXPECT_EQ(c[kMap].Host, "127.0.0.1");
    EXPECT_EQ(c[kMap].Port, 5122);
    EXPECT_EQ(f_.Get<controls::Label>("SName").Caption(), "My Server");
    EXPECT_TRUE(f_.Logged("Login Server:  10.0.0.1:6900"));
    EXPECT_TRUE(f_.Logged("Char Server: 192.168.0.5:0"));
}

TEST_F(StartupTest, PortThatIsNotANumberKeepsTheDefaultAndWarns) {
    f_.WriteFile("conf/char_athena.conf", "char_port: 6121\nlogin_port: 6900 // x\n");
    f_.Load();
    EXPECT_EQ(f_.principal().Components[kLogin].Port, 0);
    EXPECT_EQ(f_.principal().Components[kChar].Port, 6121);
    EXPECT_TRUE(
        f_.Logged("conf/char_athena.conf line 2: port value ' 6900 // x' is not a number, keeping 0"));
    EXPECT_FALSE(f_.principal().ExitRequested());
}

TEST_F(StartupTest, CheckIntervalsOtherThanTenSecondsAreLogged) {
    f_.SetSetting("LoginChkInterval", "5000");
    f_.SetSetting("MapChkInterval", "2500");
    f_.Load();
    EXPECT_TRUE(f_.Logged("Login Check Interval: 5 seconds."));
    EXPECT_TRUE(f_.Logged("Map Check Interval: 2.5 seconds."));
    for (const std::string& line : LogTexts()) {
        EXPECT_EQ(line.find("Char Check Interval"), std::string::npos);
    }
}

TEST_F(StartupTest, ExecutablesAreListedAndPreselectedBySubstring) {
    f_.AddExecutable("login-server_sql");
    f_.AddExecutable("char-server");
    f_.WriteFile("map-server.exe", "");  // listed for its extension
    f_.WriteFile("readme.txt", "");      // neither executable nor ".exe"
    f_.Load();
    auto& exes0 = f_.Get<controls::ComboBox>("Exes", 0);
    std::vector<std::string> items = exes0.Items();
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string>{"char-server", "login-server_sql", "map-server.exe"}));
    EXPECT_EQ(f_.Get<controls::ComboBox>("Exes", 1).Items(), exes0.Items());
    EXPECT_EQ(exes0.Text(), "login-server_sql");
    EXPECT_EQ(f_.Get<controls::ComboBox>("Exes", 1).Text(), "char-server");
    EXPECT_EQ(f_.Get<controls::ComboBox>("Exes", 2).Text(), "map-server.exe");
}

TEST_F(StartupTest, NoMatchingExecutableLeavesTheListUnselected) {
    f_.AddExecutable("char-server");
    f_.SetSetting("CharExe", "other");
    f_.Load();
    EXPECT_EQ(f_.Get<controls::ComboBox>("Exes", 1).ListIndex(), -1);
    EXPECT_EQ(f_.Get<controls::ComboBox>("Exes", 1).Text(), "");
    EXPECT_EQ(f_.principal().Components[kChar].SavedExe, "other");
}

TEST_F(StartupTest, RunningComponentsAreReportedAndTheStatusTabShown) {
    f_.AddExecutable("login-server");
    f_.AddExecutable("char-server");
    f_.AddExecutable("map-server");
    f_.processes.Add("login-server", f_.Root() + "/login-server");
    f_.processes.Add("map-server", f_.Root() + "/map-server");
    f_.Load();
    const auto texts = LogTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Attention!, server components found in memory."), 1);
    EXPECT_TRUE(f_.principal().FoundAtStart);
    EXPECT_EQ(f_.Get<controls::TabStrip>("SSTab1").Tab(), 0);
    EXPECT_TRUE(f_.processes.Spawns.empty());  // nothing is started without "Auto start"
}

TEST_F(StartupTest, OnlyTheCheckedComponentStartsWhenNotAllAre) {
    f_.AddExecutable("login-server");
    f_.AddExecutable("char-server");
    f_.AddExecutable("map-server");
    f_.SetSetting("CharAutoStart", "1");
    f_.Load();
    ASSERT_EQ(f_.processes.Spawns.size(), 1u);
    EXPECT_EQ(f_.processes.Spawns[0].Path, f_.Root() + "/char-server");
    EXPECT_EQ(f_.Get<controls::TabStrip>("SSTab1").Tab(), 0);
}

TEST_F(StartupTest, AllThreeCheckedRunsStartAllWithItsChecks) {
    f_.AddExecutable("login-server");
    f_.AddExecutable("char-server");
    f_.SetSetting("LoginAutoStart", "1");
    f_.SetSetting("CharAutoStart", "1");
    f_.SetSetting("MapAutoStart", "1");
    f_.Load();
    // The map list is empty, so "Start All" refuses and starts nothing.
    EXPECT_TRUE(f_.processes.Spawns.empty());
    ASSERT_FALSE(f_.dialogs.Boxes.empty());
    EXPECT_EQ(f_.dialogs.Boxes.back().Text, "Please, select the right servers from the list");
}

TEST_F(StartupTest, StartMinimizedMinimizesTheWindow) {
    f_.SetSetting("StartMinimized", "1");
    f_.Load();
    EXPECT_EQ(f_.Get<controls::Window>("Principal").WindowState(), controls::WinState::Minimized);
}

TEST_F(StartupTest, TimeoutBoxesAreEnabledExactlyWithTheirAutokill) {
    f_.SetSetting("CharAutoKillEnabled", "1");
    f_.Load();
    EXPECT_FALSE(f_.Get<controls::TextBox>("TTO", 0).Enabled());
    EXPECT_TRUE(f_.Get<controls::TextBox>("TTO", 1).Enabled());
    EXPECT_FALSE(f_.Get<controls::TextBox>("TTO", 2).Enabled());
    f_.Get<controls::CheckBox>("chkAK", 0).PerformClick();
    EXPECT_TRUE(f_.Get<controls::TextBox>("TTO", 0).Enabled());
    f_.Get<controls::CheckBox>("chkAK", 3).PerformClick();  // index 3 has no box
}

TEST_F(StartupTest, TimeoutBoxKeepsOnlyItsLeadingNumber) {
    f_.Load();
    auto& box = f_.Get<controls::TextBox>("TTO", 0);
    struct Case {
        const char* typed;
        const char* result;
    } cases[] = {{"12a", "12"},  {"a", "12"} /* no number: the last valid one stays */,
                 {"300", "300"}, {"-3", "-3"},
                 {"1.5", "1.5"}, {"", ""},
                 {" 7", "7"}};
    for (const Case& c : cases) {
        box.Text(c.typed);
        EXPECT_EQ(box.Text(), c.result) << c.typed;
        const bool replaced = std::string(c.typed).find_first_not_of("0123456789") != std::string::npos;
        EXPECT_EQ(box.SelStart(), replaced ? static_cast<int>(box.Text().size()) : 0) << c.typed;
    }
}

TEST_F(StartupTest, TimersStartInTheirTableState) {
    f_.Make();
    struct Case {
        const char* name;
        int interval;
        bool enabled;
    } cases[] = {{"PrepL", 3000, false},    {"PrepC", 5000, false},  {"PrepM", 10000, false},
                 {"TTL", 5000, false},      {"TLogin", 2000, false}, {"MCtrl", 5000, false},
                 {"tmrAlarma", 2000, true}, {"Mem", 5000, true},     {"tmr_Calendar", 15000, false}};
    for (const Case& c : cases) {
        controls::Timer* timer = f_.scheduler().FindTimer(c.name);
        ASSERT_NE(timer, nullptr) << c.name;
        EXPECT_EQ(timer->Interval(), c.interval) << c.name;
        EXPECT_EQ(timer->Enabled(), c.enabled) << c.name;
    }
    f_.Load();
    EXPECT_EQ(f_.scheduler().FindTimer("TTL")->Interval(), 10000);
}

TEST_F(StartupTest, ControlsCarryTheirCaptionsAndToolTips) {
    f_.Make();
    controls::Form& form = f_.principal().Form();
    EXPECT_EQ(form.Get<controls::ComboBox>("Exes", 1).ToolTip(), "Seect your char server exe");
    EXPECT_EQ(form.Get<controls::ComboBox>("Prior", 0).ToolTip(), "Set Prority of this component");
    EXPECT_EQ(form.Get<controls::ComboBox>("Prior", 0).Items(),
              (std::vector<std::string>{"V-Low", "Low", "Norm", "High", "V-High!"}));
    EXPECT_EQ(form.Get<controls::CheckBox>("chkAutoStart", 2).ToolTip(),
              "Autorun this component when aplication start");
    EXPECT_EQ(form.Get<controls::Button>("bStart", 2).ToolTip(), "Start/Stop map server");
    EXPECT_EQ(form.Get<controls::Button>("bStart", 3).Caption(), "Start All");
    EXPECT_EQ(form.Get<controls::Button>("bStart", 4).Caption(), "Stop All");
    EXPECT_EQ(form.Get<controls::TextBox>("TTO", 2).ToolTip(),
              "When freeze detected, how many time will wait before kill and restart map server");
    EXPECT_EQ(form.Get<controls::TextBox>("TTO", 0).Text(), "15");
    EXPECT_EQ(form.Get<controls::TextBox>("TTO", 0).MaxLength(), 4);
    EXPECT_EQ(form.Get<controls::CheckBox>("chkAK", 3).Caption(), "Restart All components with Map Autokill");
    EXPECT_EQ(form.Get<controls::CheckBox>("Check2").ToolTip(), "Run when Windows startup?");
    EXPECT_EQ(form.Get<controls::ComboBox>("LogH").Items(),
              (std::vector<std::string>{"Everything", "Errors & Warn & Extra", "Errors & Warnings",
                                        "Only Errors!"}));
    EXPECT_EQ(form.Get<controls::Label>("lblErr").Caption(), " none");
    EXPECT_EQ(form.Get<controls::Label>("PMemory").Place().label, "Free Memory:");
    EXPECT_EQ(form.Get<controls::TabStrip>("SSTab1").TabCaption(2), "Upgrade Server");
    EXPECT_EQ(form.Get<controls::OptionButton>("opt_ShowWin", 1).Caption(), "Show Char");
}

TEST(ListExecutablesTest, ListsExecutableFilesAndExeNamesOnly) {
    LauncherFixture f;
    f.AddExecutable("login-server");
    f.WriteFile("tool.EXE", "");
    f.WriteFile("x.exe", "");
    f.WriteFile("bin/inner-server", "", true);
    auto names = Startup::ListExecutables(f.ServerRoot());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"login-server", "x.exe"}));
}

}  // namespace
}  // namespace tamix
