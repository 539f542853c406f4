#include "launcher/startup.h"
#include "supervision/supervision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "controls/controls.h"
#include "core/settings_store.h"
#include "launcher/principal.h"
#include "platform/instance_lock.h"
#include "support/launcher_fixture.h"
#include "support/server_names.h"
#include "support/special_files.h"

namespace tamix {
namespace {

using testing::kExe;
using testing::LauncherFixture;
using testing::Suffix;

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
    EXPECT_EQ(f_.principal().ServerRoot, f_.ServerRoot());
    for (int i = 0; i < kComponentCount; ++i) {
        EXPECT_EQ(f_.principal().supervision().Watcher(i).Status(), ComponentStatus::Stopped);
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

// Whatever stands at a configuration file's place: the box says "... file can't be loaded", the event
// log has the real path with the reason; nothing waits on a FIFO and nothing reads a device.
TEST_F(StartupTest, ConfigurationThatCannotBeLoadedEndsWithItsMessage) {
    struct Case {
        const char* file;
        const char* what;
        // False where the system cannot make it (no FIFOs, no links): the case is passed over.
        std::function<bool(LauncherFixture&, const std::string&)> plant;
        const char* reason;
    } cases[] = {
        {"char_athena.conf", "missing",
         [](LauncherFixture& f, const std::string& p) {
             f.RemoveFile(p);
             return true;
         },
         "No such file or directory"},
        {"map_athena.conf", "empty",
         [](LauncherFixture& f, const std::string& p) {
             f.WriteFile(p, "");
             return true;
         },
         "the file is empty"},
        {"char_athena.conf", "a FIFO",
         [](LauncherFixture& f, const std::string& p) {
             f.RemoveFile(p);
             return testing::MakeFifo(f.ServerRoot() + p);
         },
         "it is not a regular file"},
        {"map_athena.conf", "a link to /dev/zero",
         [](LauncherFixture& f, const std::string& p) {
             f.RemoveFile(p);
             return testing::MakeSymlink("/dev/zero", f.ServerRoot() + p);
         },
         "it is not a regular file"},
        {"char_athena.conf", "a folder",
         [](LauncherFixture& f, const std::string& p) {
             f.RemoveFile(p);
             return std::filesystem::create_directory(f.ServerRoot() + p);
         },
         "it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LauncherFixture f;
        const std::string path = std::string("conf/") + c.file;
        if (!c.plant(f, path)) {
            continue;
        }
        f.Load();
        EXPECT_TRUE(f.principal().ExitRequested());
        ASSERT_EQ(f.dialogs.Boxes.size(), 1u);
        EXPECT_EQ(f.dialogs.Boxes[0].Text, f.ServerRoot() + c.file + " file can't be loaded");
        EXPECT_EQ(f.dialogs.Boxes[0].Icon, platform::MsgIcon::Critical);
        EXPECT_EQ(f.eventLog.Lines, (std::vector<std::string>{"Error: " + f.InRoot(path) + ": " + c.reason}));
        EXPECT_TRUE(f.LogTexts().empty());
        EXPECT_TRUE(f.registry.Writes().empty());
    }
}

// Another launcher holds this installation: this one says so and ends, having written nothing and
// touched no server.
TEST_F(StartupTest, ASecondLauncherIsRefusedBeforeAnySettingIsUsed) {
    struct HeldElsewhere : platform::InstanceLock {
        platform::InstanceLockResult Acquire(std::string_view key, std::string_view root) override {
            Key = std::string(key);
            Root = std::string(root);
            platform::InstanceLockResult result;
            result.HolderPid = 4242;
            result.HolderUser = "nobody";
            return result;
        }
        std::string Key, Root;
    } lock;
    f_.platform.instanceLock = &lock;
    f_.AddExecutable("map-server");
    f_.SetSetting("MapAutoStart", "1");
    f_.SetSetting("RunAtStartup", "1");
    f_.Load();
    EXPECT_EQ(lock.Key, f_.principal().SettingsKey);
    EXPECT_EQ(lock.Root, f_.principal().ServerRoot);
    EXPECT_TRUE(f_.principal().ExitRequested());
    EXPECT_EQ(f_.principal().ExitCode(), 1);
    ASSERT_EQ(f_.dialogs.Boxes.size(), 1u);
    EXPECT_EQ(f_.dialogs.Boxes[0].Text,
              "A launcher (pid 4242 of the user nobody) already watches this installation: " + f_.Root());
    EXPECT_EQ(f_.dialogs.Boxes[0].Icon, platform::MsgIcon::Critical);
    EXPECT_TRUE(f_.registry.Writes().empty());
    EXPECT_EQ(f_.autostart.WriteCount, 0);
    EXPECT_TRUE(f_.processes.Spawns.empty());
    EXPECT_TRUE(LogTexts().empty());
}

// A lock that keeps nobody out, or fewer than it should, is told in the log; the launcher works on.
TEST(StartupLock, AWeakOrMissingLockIsLoggedAndTheLauncherGoesOn) {
    struct Case {
        bool held;
        std::string error, notice, logged;
    };
    const Case cases[] = {
        {false, "no folder to keep it in", "",
         "The lock that keeps a second launcher out of this installation could not be had (no folder to keep "
         "it in)"},
        {true, "", "only launchers of this session are kept out",
         "The lock that keeps a second launcher out of this installation is weaker than it should be: only "
         "launchers of this session are kept out"},
    };
    for (const Case& c : cases) {
        struct Answering : platform::InstanceLock {
            platform::InstanceLockResult result;
            platform::InstanceLockResult Acquire(std::string_view, std::string_view) override {
                return result;
            }
        } lock;
        lock.result.Held = c.held;
        lock.result.Error = c.error;
        lock.result.Notice = c.notice;
        LauncherFixture f;
        f.platform.instanceLock = &lock;
        f.Load();
        EXPECT_FALSE(f.principal().ExitRequested()) << c.logged;
        const std::vector<std::string> texts = f.LogTexts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.logged), texts.end()) << c.logged;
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

TEST_F(StartupTest, ConfigurationValuesAreReadAsTheServersReadThem) {
    f_.WriteFile("conf/char_athena.conf",
                 "login_ip: 10.0.0.1\r\n"
                 "  login_port: 1111\r\n"
                 "//char_port: 2222\r\n"
                 "login_port:6900\r\n"
                 "server_name:   My Server  \r\n"
                 "char_ip:192.168.0.5\t\r\n"
                 "char_port:\t6121 // char port\r\n"
                 "char_port:\r\n");
    f_.WriteFile("conf/map_athena.conf", "map_port: 5121\nmap_port: 5122\nMap_ip: 1.2.3.4\n");
    f_.Load();
    auto c = [this](int i) { return f_.principal().supervision().Record(i); };
    EXPECT_EQ(c(kLogin).Host, "10.0.0.1");  // the probed host, without the blank
    EXPECT_EQ(c(kLogin).Port, 6900);
    EXPECT_EQ(c(kChar).Host, "192.168.0.5");
    EXPECT_EQ(c(kChar).Port, 6121);
    EXPECT_EQ(c(kMap).Host, "1.2.3.4");
    EXPECT_EQ(c(kMap).Port, 5122);
    EXPECT_EQ(f_.Get<controls::Label>("SName").Caption(), "My Server");
    // The start-up lines show the hosts as written.
    EXPECT_TRUE(f_.Logged("Login Server:  10.0.0.1:6900"));
    EXPECT_TRUE(f_.Logged("Char Server: 192.168.0.5\t:6121"));
    EXPECT_TRUE(f_.Logged("Map Server:  1.2.3.4:5122"));
    EXPECT_EQ(std::count(f_.LogKinds().begin(), f_.LogKinds().end(), Warning), 0);
}

// A file converted to CR LF twice (its lines end in CR CR LF): the servers read up to the first CR,
// so does the launcher, for the probe, the caption and the start-up lines.
TEST_F(StartupTest, AStrayCarriageReturnIsNoPartOfAValue) {
    f_.WriteFile(
        "conf/char_athena.conf",
        "login_port: 6900\r\r\nchar_ip: 10.0.0.2\r\r\nchar_port: 6121\r\r\nserver_name: Doubled\r\r\n");
    f_.WriteFile("conf/map_athena.conf", "map_port: 5121\r\r\nmap_ip: 10.0.0.3\r\r\n");
    f_.Load();
    auto c = [this](int i) { return f_.principal().supervision().Record(i); };
    EXPECT_EQ(c(kChar).Host, "10.0.0.2");
    EXPECT_EQ(c(kChar).Port, 6121);
    EXPECT_EQ(c(kMap).Host, "10.0.0.3");
    EXPECT_EQ(c(kMap).Port, 5121);
    EXPECT_EQ(f_.Get<controls::Label>("SName").Caption(), "Doubled");
    EXPECT_TRUE(f_.Logged("Char Server:  10.0.0.2:6121"));
    EXPECT_TRUE(f_.Logged("Map Server:  10.0.0.3:5121"));
}

// The stock files end with an import of the operator's own settings; the servers read each import at
// its place, so a value after it still wins. The probe follows bind_ip, where the server listens.
TEST_F(StartupTest, ImportsAreFollowedAndTheProbeGoesWhereTheServerListens) {
    f_.WriteFile("conf/char_athena.conf",
                 "login_ip: 127.0.0.1\nlogin_port: 6900\nchar_ip: 203.0.113.7\nchar_port: 6121\n"
                 "import: conf/import/char_conf.txt\nserver_name: Stock\n");
    f_.WriteFile("conf/import/char_conf.txt",
                 "char_port: 7121\nserver_name: Mine\nbind_ip: 127.0.0.1\nimport: conf/import/none.txt\n");
    f_.WriteFile("conf/map_athena.conf", "map_port: 5121\nimport: conf/import/map_conf.txt\n");
    f_.WriteFile("conf/import/map_conf.txt", "map_port: 5122\n");
    f_.AddExecutable(kExe[kChar]);
    const uint32_t running = f_.processes.Add(kExe[kChar], f_.InRoot(kExe[kChar]));
    f_.network.Listen(7121);
    f_.SetSetting("CharAutoStart", "1");
    f_.SetSetting("CharAutoKillEnabled", "1");
    f_.Load();
    auto c = [this](int i) { return f_.principal().supervision().Record(i); };
    EXPECT_EQ(c(kChar).Port, 7121);
    EXPECT_EQ(c(kChar).Host, "127.0.0.1");
    EXPECT_EQ(c(kMap).Port, 5122);
    EXPECT_EQ(f_.Get<controls::Label>("SName").Caption(), "Stock");
    EXPECT_TRUE(f_.Logged("Char Server:  203.0.113.7:7121"));
    EXPECT_TRUE(f_.Logged("Map Server: 127.0.0.1:5122"));  // no map_ip: the default, no blank
    // The running server is taken over and probed at once, there.
    ASSERT_EQ(c(kChar).ProcessId, running);
    ASSERT_FALSE(f_.network.Connects.empty());
    EXPECT_EQ(f_.network.Connects[0].Addr, 0x7F000001u);
    EXPECT_EQ(f_.network.Connects[0].Port, 7121);
    f_.Advance(60000);
    EXPECT_FALSE(f_.Logged("Char server freeze!... waiting..."));
    EXPECT_EQ(f_.processes.PidsOf(kExe[kChar]), (std::vector<uint32_t>{running}));
    // The missing import is no news; the server found running is.
    for (size_t k = 0; k < f_.LogTexts().size(); ++k) {
        if (f_.LogKinds()[k] == Warning) {
            EXPECT_EQ(f_.LogTexts()[k], "Attention!, server components found in memory.");
        }
    }
}

TEST_F(StartupTest, ImportsThatAreNotRegularFilesAreSkippedWithAWarning) {
    f_.WriteFile("conf/map_athena.conf", "map_port: 5121\nimport: conf/import/map_conf.txt\n");
    std::filesystem::create_directories(f_.ServerRoot() + "conf/import");
    if (!testing::MakeFifo(f_.ServerRoot() + "conf/import/map_conf.txt")) {
        GTEST_SKIP() << "no FIFOs in folders on this system";
    }
    f_.Load();
    EXPECT_FALSE(f_.principal().ExitRequested());
    EXPECT_EQ(f_.principal().supervision().Record(kMap).Port, 5121);
    EXPECT_TRUE(f_.Logged("conf/import/map_conf.txt is not read: it is not a regular file"));
    EXPECT_TRUE(f_.Logged("Launcher Ready!"));
}

// A port the server cannot listen on: one Warning naming the file and key, and no freeze probing,
// said once more whenever the server's autokill box is checked.
TEST_F(StartupTest, PortsThatCannotBeListenedOnWarnAndTurnFreezeProbingOff) {
    struct Case {
        const char* file;
        const char* text;
        int component;
        int32_t port;
        const char* warning;
    } cases[] = {
        {"conf/map_athena.conf", "map_ip: 127.0.0.1\n", kMap, 0, "conf/map_athena.conf: map_port is missing"},
        {"conf/map_athena.conf", "map_port: 0\n", kMap, 0,
         "conf/map_athena.conf: map_port '0' is not a port (1 to 65535)"},
        {"conf/map_athena.conf", "map_port: -1\n", kMap, -1,
         "conf/map_athena.conf: map_port '-1' is not a port (1 to 65535)"},
        {"conf/map_athena.conf", "map_port: 65536\n", kMap, 65536,
         "conf/map_athena.conf: map_port '65536' is not a port (1 to 65535)"},
        {"conf/map_athena.conf", "map_port: game\n", kMap, 0,
         "conf/map_athena.conf: map_port 'game' is not a port (1 to 65535)"},
        {"conf/map_athena.conf", "map_port: 5121\nimport: conf/import/map_conf.txt\n", kMap, 70000,
         "conf/import/map_conf.txt: map_port '70000 // mine' is not a port (1 to 65535)"},
        {"conf/char_athena.conf", "char_port: 6121\n", kLogin, 0,
         "conf/char_athena.conf: login_port is missing"},
    };
    const char* const off[] = {"Login Server: no port to probe, Freeze Autokill is off", "",
                               "Map Server: no port to probe, Freeze Autokill is off"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LauncherFixture f;
        f.WriteFile(c.file, c.text);
        f.WriteFile("conf/import/map_conf.txt", "map_port:\t70000 // mine\n");
        const char* setting = c.component == kMap ? "MapAutoKillEnabled" : "LoginAutoKillEnabled";
        f.SetSetting(setting, "1");
        f.Load();
        EXPECT_FALSE(f.principal().ExitRequested());
        EXPECT_EQ(f.principal().supervision().Record(c.component).Port, c.port);
        const auto& texts = f.LogTexts();
        ASSERT_EQ(std::count(texts.begin(), texts.end(), c.warning), 1);
        EXPECT_EQ(f.LogKinds()[std::find(texts.begin(), texts.end(), c.warning) - texts.begin()], Warning);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), off[c.component]), 1);
        EXPECT_EQ(std::count(f.LogKinds().begin(), f.LogKinds().end(), Warning), 2);
        // Unchecked and checked again by the operator: said again.
        auto& box = f.Get<controls::CheckBox>("chkAK", c.component);
        box.PerformClick();
        box.PerformClick();
        EXPECT_EQ(std::count(f.LogTexts().begin(), f.LogTexts().end(), off[c.component]), 2);
    }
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
    f_.AddExecutable("login-server_sql" + Suffix());
    f_.AddExecutable(kExe[kChar]);
    f_.WriteFile("map-server.exe", "");  // listed for its extension
    f_.WriteFile("readme.txt", "");      // neither executable nor ".exe"
    f_.Load();
    auto& exes0 = f_.Get<controls::ComboBox>("Exes", 0);
    EXPECT_EQ(exes0.Items(),
              (std::vector<std::string>{kExe[kChar], "login-server_sql" + Suffix(), "map-server.exe"}));
    EXPECT_EQ(f_.Get<controls::ComboBox>("Exes", 1).Items(), exes0.Items());
    EXPECT_EQ(exes0.Text(), "login-server_sql" + Suffix());
    EXPECT_EQ(f_.Get<controls::ComboBox>("Exes", 1).Text(), kExe[kChar]);
    EXPECT_EQ(f_.Get<controls::ComboBox>("Exes", 2).Text(), "map-server.exe");
}

// A server copied without its mode bits (an unpacked archive, a file transfer) is in no list; the
// log says why, or "select the right servers" would be all the operator learns.
TEST_F(StartupTest, AServerThatIsNotExecutableIsNamedInAWarning) {
    if (!platform::kModeBitsMarkPrograms) {
        GTEST_SKIP() << "only the name makes a program on this system";
    }
    f_.AddExecutable("login-server");
    f_.WriteFile("char-server", "");
    f_.WriteFile("map-server.sh", "");  // a name that only contains it: no warning
    f_.Load();
    EXPECT_EQ(f_.Get<controls::ComboBox>("Exes", 1).ListIndex(), -1);
    const std::string line = f_.ServerRoot() +
                             "char-server is not executable, so it is not in the Char Server's "
                             "list: make it executable (chmod +x) and start the launcher again";
    const auto& texts = f_.LogTexts();
    const auto at = std::find(texts.begin(), texts.end(), line);
    ASSERT_NE(at, texts.end()) << ::testing::PrintToString(texts);
    EXPECT_EQ(f_.LogKinds()[static_cast<size_t>(at - texts.begin())], Warning);
    for (const std::string& text : texts) {
        EXPECT_EQ(text.find("map-server"), std::string::npos) << text;
        EXPECT_EQ(text.find("login-server is not"), std::string::npos) << text;
    }
}

// The saved name stands in the root without its execute bit: a script whose name only contains it
// must not be picked instead, or a start runs the script.
TEST_F(StartupTest, AServerThatIsNotExecutableIsNotReplacedByANameThatContainsIt) {
    if (!platform::kModeBitsMarkPrograms) {
        GTEST_SKIP() << "only the name makes a program on this system";
    }
    f_.AddExecutable("login-server");
    f_.AddExecutable("char-server");
    f_.WriteFile("map-server", "");
    f_.AddExecutable("map-server.sh");
    f_.Load();
    auto& exes = f_.Get<controls::ComboBox>("Exes", 2);
    EXPECT_EQ(exes.ListIndex(), -1) << exes.Text();
    EXPECT_EQ(f_.Get<controls::ComboBox>("Exes", 0).Text(), "login-server");
    EXPECT_EQ(f_.Get<controls::ComboBox>("Exes", 1).Text(), "char-server");
    EXPECT_EQ(f_.principal().settings().SavedExe(2), "map-server");
    const std::string line = f_.ServerRoot() +
                             "map-server is not executable, so it is not in the Map Server's "
                             "list: make it executable (chmod +x) and start the launcher again";
    const auto& texts = f_.LogTexts();
    const auto at = std::find(texts.begin(), texts.end(), line);
    ASSERT_NE(at, texts.end()) << ::testing::PrintToString(texts);
    EXPECT_EQ(f_.LogKinds()[static_cast<size_t>(at - texts.begin())], Warning);
}

TEST_F(StartupTest, NoMatchingExecutableLeavesTheListUnselected) {
    f_.AddExecutable(kExe[kChar]);
    f_.SetSetting("CharExe", "other");
    f_.Load();
    EXPECT_EQ(f_.Get<controls::ComboBox>("Exes", 1).ListIndex(), -1);
    EXPECT_EQ(f_.Get<controls::ComboBox>("Exes", 1).Text(), "");
    EXPECT_EQ(f_.principal().settings().SavedExe(kChar), "other");
}

TEST_F(StartupTest, RunningComponentsAreReportedAndTheStatusTabShown) {
    for (const std::string& exe : kExe) {
        f_.AddExecutable(exe);
    }
    f_.processes.Add(kExe[kLogin], f_.InRoot(kExe[kLogin]));
    f_.processes.Add(kExe[kMap], f_.InRoot(kExe[kMap]));
    f_.Load();
    const auto texts = LogTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Attention!, server components found in memory."), 1);
    EXPECT_TRUE(f_.principal().FoundAtStart);
    EXPECT_EQ(f_.Get<controls::TabStrip>("SSTab1").Tab(), 0);
    EXPECT_TRUE(f_.processes.Spawns.empty());  // nothing is started without "Auto start"
}

TEST_F(StartupTest, OnlyTheCheckedComponentStartsWhenNotAllAre) {
    for (const std::string& exe : kExe) {
        f_.AddExecutable(exe);
    }
    f_.SetSetting("CharAutoStart", "1");
    f_.Load();
    ASSERT_EQ(f_.processes.Spawns.size(), 1u);
    EXPECT_EQ(f_.processes.Spawns[0].Path, f_.InRoot(kExe[kChar]));
    EXPECT_EQ(f_.Get<controls::TabStrip>("SSTab1").Tab(), 0);
}

TEST_F(StartupTest, AllThreeCheckedRunsStartAllWithItsChecks) {
    f_.AddExecutable(kExe[kLogin]);
    f_.AddExecutable(kExe[kChar]);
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

TEST_F(StartupTest, TimeoutBoxRefusesTypedKeysThatAreNotDigits) {
    f_.Load();
    auto& box = f_.Get<controls::TextBox>("TTO", 0);
    box.Enabled(true);
    for (int key : {'x', ' ', '.', '-', '+'}) {
        box.Text("90");
        box.SelStart(1);
        EXPECT_FALSE(box.TypeKey(key)) << key;
        EXPECT_EQ(box.Text(), "90") << key;
        EXPECT_EQ(box.SelStart(), 1) << key;
    }
    EXPECT_TRUE(box.TypeKey('5'));
    EXPECT_EQ(box.Text(), "950");
    EXPECT_TRUE(box.TypeKey(controls::kKeyBackspace));
    EXPECT_EQ(box.Text(), "90");
}

// The run-at-startup box speaks in the words of the system's logon, which the platform gives.
TEST_F(StartupTest, TheRunAtStartupTipComesFromThePlatform) {
    f_.autostart.Tip = "Run when you log in?";
    EXPECT_EQ(f_.Get<controls::CheckBox>("Check2").ToolTip(), "Run when you log in?");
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
    // The fake autostart speaks as the Windows Run list does; the Linux one says "log in".
    EXPECT_EQ(form.Get<controls::CheckBox>("Check2").ToolTip(), "Run when Windows startup?");
    EXPECT_EQ(form.Get<controls::CheckBox>("chkAK", 0).ToolTip(),
              "Kill and restart the login server when its port stops answering for the seconds beside");
    EXPECT_EQ(form.Get<controls::CheckBox>("chkAK", 2).ToolTip(),
              "Kill and restart the map server when its port stops answering for the seconds beside");
    EXPECT_EQ(form.Get<controls::CheckBox>("chkAK", 3).ToolTip(),
              "When the map server is killed or crashes, restart the char and login servers too");
    EXPECT_EQ(form.Get<controls::ComboBox>("LogH").Items(),
              (std::vector<std::string>{"Everything", "Errors & Warn & Extra", "Errors & Warnings",
                                        "Only Errors!"}));
    EXPECT_EQ(form.Get<controls::Label>("lblErr").Caption(), " none");
    EXPECT_EQ(form.Get<controls::Label>("PMemory").Place().label, "Free Memory:");
    EXPECT_EQ(form.Get<controls::TabStrip>("SSTab1").TabCaption(2), "Upgrade Server");
    EXPECT_EQ(form.Get<controls::OptionButton>("opt_ShowWin", 1).Caption(), "Show Char");
}

TEST(ListExecutablesTest, ListsExecutableFilesAndExeNamesOnlySortedByName) {
    LauncherFixture f;
    for (const char* name :
         {"map-server", "login-server_sql", "Char-server", "login-server.sh", "login-server"}) {
        f.AddExecutable(name);
    }
    f.WriteFile("tool.EXE", "");
    f.WriteFile("x.exe", "");
    f.WriteFile("bin/inner-server", "", true);
    // Letter case aside, as the Windows listing sorts; there only the name makes a program.
    const std::vector<std::string> expected =
        platform::kModeBitsMarkPrograms
            ? std::vector<std::string>{"Char-server",      "login-server", "login-server.sh",
                                       "login-server_sql", "map-server",   "x.exe"}
            : std::vector<std::string>{"tool.EXE", "x.exe"};
    EXPECT_EQ(Startup::ListExecutables(f.ServerRoot()), expected);
}

// A root and a program named outside the system's code page (Greek letters) are listed by their
// own names.
TEST(ListExecutablesTest, NamesOutsideTheCodePageAreListedAsTheyAre) {
    LauncherFixture f;
    const std::string folder = "\xce\xb1-root";
    const std::string program = "\xce\xb2-server" + Suffix();
    f.WriteFile(folder + "/" + program, "", true);
    EXPECT_EQ(Startup::ListExecutables(f.InRoot(folder) + platform::kPathSeparator),
              (std::vector<std::string>{program}));
}

// The launcher's own executable (under any name, a link to it too) and its window module are never
// offered as a server: chosen, they would be started over and over.
TEST(ListExecutablesTest, LeavesTheLaunchersOwnFilesOut) {
    LauncherFixture f;
    const std::string module = platform::kModeBitsMarkPrograms ? "tamix-launcher-qt.so" : "";
    const std::string renamed = "renamed-launcher" + Suffix();
    for (const std::string& name : {kExe[kLogin], LauncherExe(), module, renamed}) {
        if (!name.empty()) {
            f.AddExecutable(name);
        }
    }
    const std::string link = "launcher-link" + Suffix();
    const bool linked = testing::MakeSymlink(f.InRoot(renamed), f.InRoot(link));
    const std::vector<std::string> own{LauncherExe(), "tamix-launcher-qt.so"};
    EXPECT_EQ(Startup::ListExecutables(f.ServerRoot(), own, f.InRoot(renamed)),
              (std::vector<std::string>{kExe[kLogin]}));
    std::vector<std::string> all;
    if (linked) {
        all.push_back(link);
    }
    all.insert(all.end(), {kExe[kLogin], renamed, LauncherExe()});
    if (!module.empty()) {
        all.push_back(module);
    }
    EXPECT_EQ(Startup::ListExecutables(f.ServerRoot()), all);
}

// The lists at start-up leave out the launcher's name, the module main() names and the running
// executable.
TEST(ListExecutablesTest, TheServerListsAtStartUpHoldNoFileOfTheLauncher) {
    LauncherFixture f;
    for (const std::string& name :
         {LauncherExe(), "tamix-launcher-qt.so" + Suffix(), "my-launcher" + Suffix(), kExe[kMap]}) {
        f.AddExecutable(name);
    }
    const std::string module = "tamix-launcher-qt.so" + Suffix();
    f.platform.windowModule = module.c_str();
    f.processes.OwnExecutableValue = f.InRoot("my-launcher" + Suffix());
    f.Load();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.Get<controls::ComboBox>("Exes", i).Items(), std::vector<std::string>{kExe[kMap]}) << i;
    }
}

// The saved name itself first; a name that only contains it (a script, an SQL build) never wins
// over it, wherever it is listed.
TEST(PreselectionTest, TheItemEqualToTheSavedNameElseTheFirstContainingIt) {
    using Items = std::vector<std::string>;
    struct Case {
        Items items;
        const char* saved;
        int expected;
    } cases[] = {
        {{"login-server.sh", "login-server"}, "login-server", 1},
        {{"login-server", "login-server_sql"}, "login-server_sql", 1},
        {{"login-server_sql", "login-server"}, "login-server", 1},
        {{"char-server.sh", "login-server.exe", "login-server_sql.exe"}, "login-server", 1},
        {{"char-server.sh", "map-server.sh"}, "map-server", 1},  // only the script: still found
        {{"Login-Server"}, "login-server", -1},                  // case-sensitive
        {{"char-server"}, "other", -1},
        {{}, "login-server", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PreselectedIndex(c.items, c.saved), c.expected)
            << c.saved << " in " << ::testing::PrintToString(c.items);
    }
}

// With the stock scripts made executable and an SQL build beside the servers, the servers are picked.
TEST(PreselectionTest, ARealRootsScriptsAndSqlBuildsAreNotPicked) {
    LauncherFixture f;
    for (const std::string& name :
         {"login-server_sql" + Suffix(), std::string("login-server.sh"), "char-server_sql" + Suffix(),
          std::string("char-server.sh"), "map-server_sql" + Suffix(), std::string("map-server.sh"),
          kExe[kLogin], kExe[kChar], kExe[kMap]}) {
        f.AddExecutable(name);
    }
    f.Load();
    EXPECT_EQ(f.Get<controls::ComboBox>("Exes", 0).Text(), kExe[kLogin]);
    EXPECT_EQ(f.Get<controls::ComboBox>("Exes", 1).Text(), kExe[kChar]);
    EXPECT_EQ(f.Get<controls::ComboBox>("Exes", 2).Text(), kExe[kMap]);
}

}  // namespace
}  // namespace tamix

namespace tamix {
namespace {

// A port changed in conf/ while the launcher runs: the next start probes where the server listens
// now, with the start-up's address line; otherwise the probe would find a healthy server frozen and
// kill it again and again.
TEST(StartupReread, AStartReadsThePortAgain) {
    struct Case {
        const char* name;
        int server;
        std::function<void(LauncherFixture&)> change;  // after the load, before the start
        int32_t port;                                  // probed once started
        std::vector<std::string> logged;               // the lines the start adds before the server's own
    };
    const Case cases[] = {
        {"map port changed",
         kMap,
         [](LauncherFixture& f) {
             f.WriteFile("conf/map_athena.conf", "map_ip: 127.0.0.1\nmap_port: 26929\n");
         },
         26929,
         {"Map Server:  127.0.0.1:26929"}},
        {"login port changed in the char server's file",
         kLogin,
         [](LauncherFixture& f) {
             f.WriteFile("conf/char_athena.conf",
                         "login_ip: 127.0.0.1\nlogin_port: 7900\nchar_ip: 127.0.0.1\nchar_port: 6121\n"
                         "server_name: TestServer\n");
         },
         7900,
         {"Login Server:  127.0.0.1:7900"}},
        {"nothing changed", kMap, [](LauncherFixture&) {}, 5121, {}},
        {"file gone",
         kMap,
         [](LauncherFixture& f) { f.RemoveFile("conf/map_athena.conf"); },
         5121,
         {"warning"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherFixture f;
        for (const std::string& exe : kExe) {
            f.AddExecutable(exe);
        }
        f.Advance(100000);
        f.SetSetting(std::string(kServers[c.server].prefix) + "AutoKillEnabled", "1");
        f.Load();
        ASSERT_FALSE(f.principal().ExitRequested());
        c.change(f);
        f.network.Listen(static_cast<uint16_t>(c.port));
        const size_t mark = f.LogTexts().size();
        Supervision& s = f.principal().supervision();
        s.StartComponent(c.server);
        const uint32_t pid = s.Record(c.server).ProcessId;
        ASSERT_NE(pid, 0u);
        EXPECT_EQ(s.Record(c.server).Port, c.port);
        const std::vector<std::string> added(f.LogTexts().begin() + static_cast<std::ptrdiff_t>(mark),
                                             f.LogTexts().end());
        if (c.logged == std::vector<std::string>{"warning"}) {
            ASSERT_FALSE(added.empty());
            EXPECT_NE(added[0].find(f.InRoot("conf/map_athena.conf") + " is not read again: "),
                      std::string::npos)
                << added[0];
            EXPECT_EQ(f.LogKinds()[mark], Warning);
        } else {
            const std::vector<std::string> first(
                added.begin(),
                added.begin() + static_cast<std::ptrdiff_t>(std::min(added.size(), c.logged.size())));
            EXPECT_EQ(first, c.logged) << ::testing::PrintToString(added);
            for (size_t k = c.logged.size(); k < added.size(); ++k) {
                EXPECT_EQ(added[k].find("127.0.0.1:"), std::string::npos) << added[k];
            }
        }
        // Watched where it listens: never taken for frozen, never killed.
        f.Advance(10 * 60 * 1000);
        EXPECT_EQ(s.Record(c.server).ProcessId, pid);
        EXPECT_FALSE(f.Logged(kServers[c.server].freeze)) << ::testing::PrintToString(f.LogTexts());
        s.StopComponent(c.server);
    }
}

}  // namespace
}  // namespace tamix
