// The procedure's decisions over fake files, settings and servers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/component.h"
#include "upgrade_fakes.h"

namespace tamix::testing {
namespace {

using Lines = std::vector<std::string>;

// Fake sources /new/*, executables /srv/*, all three sources newer than anything stored.
struct Scene {
    Scene() {
        for (int i = 0; i < 3; ++i) {
            from[i] = std::string("/new/") + kServerExe[i];
            to[i] = Local(std::string("/srv/") + kServerExe[i]);
            files.Times[from[i]] = "2010-03-01 10:00:0" + std::to_string(i);
            files.Times[to[i]] = "2009-01-01 00:00:00";
            h.nPath(i).Text(from[i]);
        }
    }
    int RunUpgrade(int trigger = 0) { return h.upgrade->RunUpgrade(trigger); }
    // The stored times as the last upgrade left them: nothing has changed since.
    void StoreSourceTimes() {
        h.settings.Values["LDATE"] = files.Times[from[0]];
        h.settings.Values["CDATE"] = files.Times[from[1]];
        h.settings.Values["MDATE"] = files.Times[from[2]];
    }
    void RunAll() { h.servers.Pids = {101, 102, 103}; }
    // Changes and calls outside the log: anything the run touched.
    bool Untouched() const {
        return files.Changes.empty() && h.servers.Calls.empty() && h.settings.Writes.empty();
    }

    FakeFiles files;
    UpgradeHarness h{"/srv", &files};
    std::array<std::string, 3> from, to;
};

// One scene per test; tables build one per case.
class UpgradeProcedure : public ::testing::Test, public Scene {};

TEST_F(UpgradeProcedure, BadSourcesAreRefusedBeforeAnythingIsTouched) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> arrange;
        int result;
        const char* line;
    };
    const Case cases[] = {
        {"char path empty", [](auto& t) { t.h.nPath(1).Text(""); }, 4,
         "Update Error: Please, select the right new components (login, char, map)"},
        {"login equals map", [](auto& t) { t.h.nPath(2).Text(t.from[0]); }, 5,
         "Update Error: Please select the right components."},
        {"char equals map", [](auto& t) { t.h.nPath(2).Text(t.from[1]); }, 5,
         "Update Error: Please select the right components."},
        {"login missing", [](auto& t) { t.files.Times.erase(t.from[0]); }, 6,
         "Update Error: File missing: /new/login-server"},
        {"char missing", [](auto& t) { t.files.Times.erase(t.from[1]); }, 7,
         "Update Error: File missing: /new/char-server"},
        {"map missing", [](auto& t) { t.files.Times.erase(t.from[2]); }, 8,
         "Update Error: File missing: /new/map-server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene t;
        t.RunAll();
        t.h.optMode(2).Value(true);
        t.h.settings.Writes.clear();
        c.arrange(t);
        EXPECT_EQ(t.RunUpgrade(3), c.result);
        EXPECT_EQ(t.h.log.Texts, Lines{c.line});
        EXPECT_EQ(t.h.log.Kinds, std::vector<int>{Error});
        EXPECT_TRUE(t.Untouched());
        EXPECT_TRUE(t.h.optMode(2).Value()) << "an early result does not set Manual";
    }
}

TEST_F(UpgradeProcedure, ChangedTimesDecideWhetherToGoOn) {
    struct Case {
        const char* what;
        std::array<bool, 3> sameAsStored;
        int onlyFull;
        int result;
        Lines log;
        int upgradeCopies;
    };
    const Case cases[] = {
        {"nothing new", {true, true, true}, 1, 1, {}, 0},
        {"only map new, only full",
         {true, true, false},
         1,
         2,
         {"Upgrade in progress...", "Error, some server component have not changes! - Upgrade stopped"},
         0},
        {"only map new, partial allowed",
         {true, true, false},
         0,
         0,
         {"Upgrade in progress...", "Warning, some server component have not changes!",
          "Upgrading Login Server...", "Upgrading Char Server...", "Upgrading Map Server...",
          "Upgrade complete!"},
         3},
        {"all new",
         {false, false, false},
         1,
         0,
         {"Upgrade in progress...", "Upgrading Login Server...", "Upgrading Char Server...",
          "Upgrading Map Server...", "Upgrade complete!"},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene t;
        t.h.chk_Opts(0).Value(0);  // no backup, so the copies are only the upgrade's
        t.h.chk_Opts(1).Value(c.onlyFull);
        t.StoreSourceTimes();
        const char* names[3] = {"LDATE", "CDATE", "MDATE"};
        for (int i = 0; i < 3; ++i) {
            if (!c.sameAsStored[i]) {
                t.h.settings.Values[names[i]] = "2001-01-01 00:00:00";
            }
        }
        t.h.settings.Writes.clear();  // the options' own stores
        EXPECT_EQ(t.RunUpgrade(), c.result);
        EXPECT_EQ(t.h.log.Texts, c.log);
        EXPECT_EQ(static_cast<int>(t.files.Changes.size()), c.upgradeCopies);
        if (c.result != 0) {
            EXPECT_TRUE(t.Untouched());
        } else {
            EXPECT_EQ(t.h.settings.Value("MDATE"), t.files.Times[t.from[2]]);
        }
    }
}

TEST_F(UpgradeProcedure, TimesInAnotherFormatCountAsChanged) {
    h.settings.Values = {
        {"LDATE", "03/01/2010 10:00:00"}, {"CDATE", "03/01/2010 10:00:01"}, {"MDATE", "03/01/2010 10:00:02"}};
    h.chk_Opts(1).Value(1);
    EXPECT_EQ(RunUpgrade(), 0);
    EXPECT_EQ(h.settings.Value("LDATE"), "2010-03-01 10:00:00");
}

TEST_F(UpgradeProcedure, StopsWhatRunsAndStartsItAgainWithTheCrashedOne) {
    struct Case {
        int trigger;
        std::array<uint32_t, 3> pids;
        Lines calls;
    };
    const Case cases[] = {
        {0,
         {101, 102, 103},
         {"stopping 1", "stop 0 (upgrade stopping)", "stop 1 (upgrade stopping)", "stop 2 (upgrade stopping)",
          "stopping 0", "start 0", "start 1", "start 2"}},
        {3,
         {101, 102, 0},
         {"stopping 1", "stop 0 (upgrade stopping)", "stop 1 (upgrade stopping)", "stopping 0", "start 0",
          "start 1", "start 2"}},
        {1, {0, 0, 0}, {"stopping 1", "stopping 0", "start 0"}},
        {2, {0, 0, 103}, {"stopping 1", "stop 2 (upgrade stopping)", "stopping 0", "start 1", "start 2"}},
        {0, {0, 0, 0}, {"stopping 1", "stopping 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("trigger " + std::to_string(c.trigger));
        Scene t;
        t.h.servers.Pids = c.pids;
        EXPECT_EQ(t.RunUpgrade(c.trigger), 0);
        EXPECT_EQ(t.h.servers.Calls, c.calls);
        EXPECT_FALSE(t.h.servers.UpgradeStopping());
    }
}

// Servers that take their time to save: nothing is copied until they have ended, a crash meanwhile
// triggers no second upgrade, and the outcome comes when the run is over.
TEST_F(UpgradeProcedure, TheCopyWaitsForTheStopsWithoutHoldingTheCaller) {
    RunAll();
    h.servers.HoldStops = true;
    std::vector<int> outcome;
    EXPECT_EQ(h.upgrade->RunUpgrade(0, [&](int result) { outcome.push_back(result); }), kUpgradeUnderWay);
    EXPECT_TRUE(files.Changes.empty());
    EXPECT_TRUE(outcome.empty());
    EXPECT_TRUE(h.servers.UpgradeStopping()) << "a crash while they stop triggers no upgrade";
    const size_t lines = h.log.Texts.size();
    EXPECT_EQ(RunUpgrade(3), kUpgradeBusy);
    EXPECT_EQ(h.log.Texts.size(), lines + 1);
    EXPECT_EQ(h.upgrade->ResultText(kUpgradeBusy),
              "An upgrade is waiting for the servers to stop, please wait.");

    h.servers.EndStops();
    EXPECT_EQ(outcome, std::vector<int>{kUpgradeDone});
    EXPECT_FALSE(files.Changes.empty());
    EXPECT_FALSE(h.servers.UpgradeStopping());
    EXPECT_EQ(h.servers.Calls.back(), "start 2");
    EXPECT_EQ(h.log.Texts.back(), "Starting Map Server...");
}

// The console's answer: at once when nothing had to stop, otherwise that it is under way, and the
// outcome as a later line.
TEST_F(UpgradeProcedure, TheConsoleAnswerOfARunThatWaits) {
    RunAll();
    h.servers.HoldStops = true;
    h.dialogs.Answers = {platform::MsgAnswer::Yes};
    std::vector<std::string> later;
    std::string answer;
    ASSERT_TRUE(h.upgrade->ConsoleCommand("upgrade", answer,
                                          [&](const std::string& text) { later.push_back(text); }));
    EXPECT_EQ(answer, "upgrade under way: the servers are stopping, the outcome follows");
    EXPECT_TRUE(later.empty());
    h.servers.EndStops();
    EXPECT_EQ(later, std::vector<std::string>{"Upgrade was succesfull!"});
}

TEST_F(UpgradeProcedure, FullRunWithAFirstBackupLogsEveryStepInOrder) {
    h.servers.Pids = {101, 0, 103};
    EXPECT_EQ(RunUpgrade(2), 0);

    const std::vector<std::pair<std::string, int>> expected = {
        {"Upgrade in progress...", Warning},
        {"Stopping Login Server...", Info},
        {"Stopping Map Server...", Info},
        {"Creating LBackup folder (first time)", Extra},
        {"Saving login-server as " + platform::SystemSeparators("/LBackup/201003031407_login-server"), Extra},
        {"Saving char-server as " + platform::SystemSeparators("/LBackup/201003031407_char-server"), Extra},
        {"Saving map-server as " + platform::SystemSeparators("/LBackup/201003031407_map-server"), Extra},
        {"Upgrading Login Server...", Extra},
        {"Upgrading Char Server...", Extra},
        {"Upgrading Map Server...", Extra},
        {"Upgrade complete!", Extra},
        {"Starting Login Server...", Warning},
        {"Starting Char Server...", Warning},
        {"Starting Map Server...", Warning},
    };
    ASSERT_EQ(h.log.Texts.size(), expected.size());
    for (size_t n = 0; n < expected.size(); ++n) {
        EXPECT_EQ(h.log.Texts[n], expected[n].first);
        EXPECT_EQ(h.log.Kinds[n], expected[n].second) << expected[n].first;
    }
    EXPECT_EQ(files.Changes, (Lines{
                                 Local("mkdir /srv/LBackup"),
                                 Local("copy /srv/login-server -> /srv/LBackup/201003031407_login-server"),
                                 Local("copy /srv/char-server -> /srv/LBackup/201003031407_char-server"),
                                 Local("copy /srv/map-server -> /srv/LBackup/201003031407_map-server"),
                                 Local("copy /new/login-server -> /srv/login-server"),
                                 Local("copy /new/char-server -> /srv/char-server"),
                                 Local("copy /new/map-server -> /srv/map-server"),
                             }));
    EXPECT_EQ(h.settings.Value("LDATE"), "2010-03-01 10:00:00");
    EXPECT_EQ(h.settings.Value("CDATE"), "2010-03-01 10:00:01");
    EXPECT_EQ(h.settings.Value("MDATE"), "2010-03-01 10:00:02");
    EXPECT_EQ(h.settings.Value("LASTUPDATE"), "2010-03-03 14:07:30");
    EXPECT_EQ(h.oPath(3).Caption(), "2010-03-03 14:07:30");

    // The next run has nothing new; a later one with a new map finds LBackup there.
    h.log.Clear();
    EXPECT_EQ(RunUpgrade(), 1);
    EXPECT_TRUE(h.log.Texts.empty());
    files.Times[from[2]] = "2010-03-05 09:00:00";
    h.chk_Opts(1).Value(0);
    EXPECT_EQ(RunUpgrade(), 0);
    for (const std::string& line : h.log.Texts) {
        EXPECT_NE(line, "Creating LBackup folder (first time)");
    }
}

TEST_F(UpgradeProcedure, ABackupNameThatIsTakenGetsANumberAndNothingIsCopiedOverIt) {
    struct Case {
        const char* what;
        Lines existing;   // in /srv/LBackup before the run
        Lines appearing;  // made by someone else between the check and the copy
        std::string mapBackup;
    };
    const Case cases[] = {
        {"free", {}, {}, "201003031407_map-server"},
        {"taken", {"201003031407_map-server"}, {}, "201003031407-2_map-server"},
        {"taken twice",
         {"201003031407_map-server", "201003031407-2_map-server"},
         {},
         "201003031407-3_map-server"},
        {"taken during the copy", {}, {"201003031407_map-server"}, "201003031407-2_map-server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene t;
        t.files.Folders.insert(Local("/srv/LBackup"));
        for (const std::string& name : c.existing) {
            t.files.Times[Local("/srv/LBackup/" + name)] = "old backup";
        }
        for (const std::string& name : c.appearing) {
            t.files.Appearing.insert(Local("/srv/LBackup/" + name));
        }
        EXPECT_EQ(t.RunUpgrade(), 0) << ::testing::PrintToString(t.h.log.Texts);
        EXPECT_EQ(t.files.Times[Local("/srv/LBackup/" + c.mapBackup)], "2009-01-01 00:00:00");
        for (const std::string& name : c.existing) {
            EXPECT_EQ(t.files.Times[Local("/srv/LBackup/" + name)], "old backup") << name;
        }
        for (const std::string& change : t.files.Changes) {
            for (const std::string& name : c.existing) {
                EXPECT_EQ(change.find(Local("-> /srv/LBackup/" + name)), std::string::npos) << change;
            }
        }
        const std::string saving =
            "Saving map-server as " + platform::SystemSeparators("/LBackup/" + c.mapBackup);
        EXPECT_NE(std::find(t.h.log.Texts.begin(), t.h.log.Texts.end(), saving), t.h.log.Texts.end())
            << saving;
        EXPECT_EQ(t.files.Times[Local("/srv/LBackup/201003031407_login-server")], "2009-01-01 00:00:00");
    }
}

TEST_F(UpgradeProcedure, BackupGivesUpWhenEveryNameOfTheMinuteIsTaken) {
    files.Folders.insert(Local("/srv/LBackup"));
    files.Times[Local("/srv/LBackup/201003031407_char-server")] = "old";
    for (int n = 2; n <= 1000; ++n) {
        files.Times[Local("/srv/LBackup/201003031407-" + std::to_string(n) + "_char-server")] = "old";
    }
    EXPECT_EQ(RunUpgrade(), 3);
    const std::string error = Local(
        "Upgrade Error: no free backup name for char-server in /srv/LBackup (201003031407-1000_char-server "
        "is taken as well)");
    EXPECT_NE(std::find(h.log.Texts.begin(), h.log.Texts.end(), error), h.log.Texts.end())
        << ::testing::PrintToString(h.log.Texts);
    EXPECT_EQ(files.Times[Local("/srv/char-server")], "2009-01-01 00:00:00") << "no executable is replaced";
}

TEST_F(UpgradeProcedure, FailureStartsAgainWhatWasStoppedAndKeepsTheStoredTimes) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> arrange;
        std::string error;
        Lines copiesOverExecutables;
    };
    const Case cases[] = {
        {"backup folder cannot be made",
         [](auto& t) { t.files.Failing.insert(Local("/srv/LBackup")); },
         Local("Upgrade Error: /srv/LBackup: broken"),
         {}},
        {"second backup fails",
         [](auto& t) { t.files.Failing.insert(Local("/srv/LBackup/201003031407_char-server")); },
         Local("Upgrade Error: /srv/LBackup/201003031407_char-server: broken"),
         {}},
        {"map source cannot be read",
         [](auto& t) { t.files.Failing.insert(Local("/srv/map-server")); },
         Local("Upgrade Error: /srv/map-server: broken"),
         {}},
        {"map executable cannot be replaced",
         [](auto& t) {
             t.h.chk_Opts(0).Value(0);
             t.files.Failing.insert(Local("/srv/map-server"));
         },
         Local("Upgrade Error: /srv/map-server: broken"),
         {Local("copy /new/login-server -> /srv/login-server"),
          Local("copy /new/char-server -> /srv/char-server"),
          Local("copy /new/map-server -> /srv/map-server")}},
        {"a time cannot be stored",
         [](auto& t) { t.h.settings.Refused.insert("LDATE"); },
         "Upgrade Error: cannot store the setting LDATE",
         {Local("copy /new/login-server -> /srv/login-server"),
          Local("copy /new/char-server -> /srv/char-server"),
          Local("copy /new/map-server -> /srv/map-server")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene t;
        t.h.settings.Values["LASTUPDATE"] = "2009-12-24 18:00:00";
        t.h.servers.Pids = {101, 102, 0};
        c.arrange(t);
        EXPECT_EQ(t.RunUpgrade(3), 3);

        Lines overExecutables;
        for (const std::string& change : t.files.Changes) {
            if (change.rfind("copy /new/", 0) == 0) {
                overExecutables.push_back(change);
            }
        }
        EXPECT_EQ(overExecutables, c.copiesOverExecutables);
        const auto error = std::find(t.h.log.Texts.begin(), t.h.log.Texts.end(), c.error);
        ASSERT_NE(error, t.h.log.Texts.end());
        EXPECT_EQ(t.h.log.Kinds[error - t.h.log.Texts.begin()], Error);
        EXPECT_EQ(Lines(error + 1, t.h.log.Texts.end()),
                  (Lines{"Starting Login Server...", "Starting Char Server...", "Starting Map Server..."}));
        EXPECT_FALSE(t.h.servers.UpgradeStopping());
        EXPECT_EQ(t.h.settings.Value("MDATE"), "<missing>");
        EXPECT_EQ(t.h.settings.Value("LASTUPDATE"), "2009-12-24 18:00:00");
        EXPECT_EQ(t.h.oPath(3).Caption(), "2009-12-24 18:00:00");
    }
}

// Nothing was stopped and the crashed server is not yet marked, so the caller starts it itself.
TEST_F(UpgradeProcedure, TimeOfASourceThatCannotBeReadFailsBeforeAnyStop) {
    RunAll();
    files.Failing.insert(from[1]);
    EXPECT_EQ(RunUpgrade(3), 3);
    EXPECT_EQ(h.log.Texts, (Lines{"Upgrade Error: /new/char-server: broken"}));
    EXPECT_EQ(h.servers.Calls, (Lines{"stopping 0"}));
    EXPECT_TRUE(files.Changes.empty());
}

// A FROM file or backup folder that cannot be used is found before the stops, after a crash too: the
// result tells the caller nothing was done, so it starts the crashed server itself.
TEST_F(UpgradeProcedure, UnusableSourceOrBackupFolderStopsNothing) {
    struct Case {
        const char* what;
        std::string unusable;
        int backup;  // "Make Backup"
        bool refused;
    };
    const Case cases[] = {
        {"map FROM", "/new/map-server", 1, true},
        {"backup folder", Local("/srv/LBackup"), 1, true},
        {"backup folder while backups are off", Local("/srv/LBackup"), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene t;
        t.RunAll();
        t.h.chk_Opts(0).Value(c.backup);
        t.files.Unusable.insert(c.unusable);
        if (c.refused) {
            EXPECT_EQ(t.RunUpgrade(3), kSourceUnusable);
            EXPECT_EQ(t.h.log.Texts, (Lines{"Update Error: " + c.unusable + ": unusable"}));
            EXPECT_TRUE(t.h.servers.Calls.empty()) << ::testing::PrintToString(t.h.servers.Calls);
            EXPECT_TRUE(t.files.Changes.empty());
            EXPECT_EQ(t.h.upgrade->ResultText(kSourceUnusable), "Error, please check log Window!");
        } else {
            EXPECT_EQ(t.RunUpgrade(3), kUpgradeDone);
        }
    }
}

TEST_F(UpgradeProcedure, ManualAfterUpgradeIsSetAfterADoneOrFailedRun) {
    struct Case {
        const char* what;
        int manualAfter;
        bool fail;
        bool manual;
    };
    const Case cases[] = {
        {"done, option on", 1, false, true},
        {"done, option off", 0, false, false},
        {"failed, option on", 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene t;
        t.h.optMode(2).Value(true);
        ASSERT_FALSE(t.h.UpdateNow().Enabled());
        t.h.chk_Opts(2).Value(c.manualAfter);
        if (c.fail) {
            t.files.Failing.insert(Local("/srv/LBackup"));
        }
        t.h.settings.Writes.clear();
        EXPECT_EQ(t.RunUpgrade(3), c.fail ? 3 : 0);
        EXPECT_EQ(t.h.optMode(0).Value(), c.manual);
        EXPECT_EQ(t.h.UpdateNow().Enabled(), c.manual);
        EXPECT_EQ(t.h.settings.Value("UpdateMode"), c.manual ? "0" : "2");
        EXPECT_EQ(t.h.upgrade->UpdateMode(), c.manual ? 0 : 2);
    }
}

}  // namespace
}  // namespace tamix::testing
