// The "Upgrade Server" tab: its controls, refresh, browse, trigger, the button and the console command.
#include <gtest/gtest.h>

#include <functional>

#include "upgrade_fakes.h"

namespace tamix::testing {
namespace {

using Lines = std::vector<std::string>;
using platform::MsgAnswer;
using platform::MsgIcon;

class UpgradeTab : public ::testing::Test {
  protected:
    FakeFiles files;
    UpgradeHarness h{"/srv", &files};
};

TEST_F(UpgradeTab, ControlsStartWithEveryOptionCheckedAndManualSelected) {
    struct Expect {
        const char* name;
        int index;
        const char* frame;
        const char* label;
        const char* caption;
    };
    const Expect expected[] = {
        {"nPath", 0, "FROM Components", "Login Srv:", ""},
        {"nPath", 2, "FROM Components", "Map Srv:", ""},
        {"cmd_nBrowse", 1, "FROM Components", "", "..."},
        {"oPath", 1, "TO Components", "Char Srv:", ""},
        {"oPath", 3, "", "Last Upgrade:", "n/a"},
        {"optMode", 0, "Upgrade Trigger:", "", "Manual"},
        {"optMode", 1, "Upgrade Trigger:", "", "Map crash"},
        {"optMode", 2, "Upgrade Trigger:", "", "Any crash"},
        {"chk_Opts", 0, "Options", "", "Make Backup"},
        {"chk_Opts", 1, "Options", "", "Only full upgrades"},
        {"chk_Opts", 2, "Options", "", "Set to \"Manual\" after Upgrade"},
        {"UpdateNow", -1, "", "", "Upgrade Now!"},
    };
    for (const Expect& e : expected) {
        controls::Control* control = h.form.Find(e.name, e.index);
        ASSERT_NE(control, nullptr) << e.name << " " << e.index;
        EXPECT_EQ(control->Place().tab, 2) << control->FullName();
        EXPECT_EQ(control->Place().frame, e.frame) << control->FullName();
        EXPECT_EQ(control->Place().label, e.label) << control->FullName();
        std::string caption = control->GetText();
        if (auto* option = dynamic_cast<controls::OptionButton*>(control)) {
            caption = option->Caption();
        } else if (auto* check = dynamic_cast<controls::CheckBox*>(control)) {
            caption = check->Caption();
        }
        EXPECT_EQ(caption, e.caption) << control->FullName();
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(h.chk_Opts(k).Value(), 1);
    }
    EXPECT_TRUE(h.optMode(0).Value());
    EXPECT_TRUE(h.UpdateNow().Enabled());
    EXPECT_TRUE(h.settings.Writes.empty()) << "building the tab stores nothing";
}

TEST_F(UpgradeTab, RefreshShowsTheStoredSourcesTheTargetsAndTheLastUpgrade) {
    h.upgrade->RefreshUpgradeTab();  // a new installation
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(h.nPath(i).Text(), "");
        EXPECT_EQ(h.oPath(i).Caption(), Local(std::string("/srv/") + kServerExe[i]));
    }
    EXPECT_EQ(h.oPath(3).Caption(), "n/a");

    h.settings.Values = {{"LoginFrom", "/b/l"},
                         {"CharFrom", "/b/c"},
                         {"MapFrom", "/b/m"},
                         {"LASTUPDATE", "2010-01-02 03:04:05"}};
    h.servers.Exes[1] = "";  // no selection: the path ends in "/"
    h.nPath(0).Text("/typed/by/hand");
    h.upgrade->RefreshUpgradeTab();
    EXPECT_EQ(h.nPath(0).Text(), "/b/l");
    EXPECT_EQ(h.nPath(2).Text(), "/b/m");
    EXPECT_EQ(h.oPath(1).Caption(), Local("/srv/"));
    EXPECT_EQ(h.oPath(3).Caption(), "2010-01-02 03:04:05");
}

TEST_F(UpgradeTab, StoredModeSelectsATriggerAndIsStoredAgain) {
    struct Case {
        const char* stored;  // nullptr: missing
        int option;
    };
    const Case cases[] = {{nullptr, 0}, {"0", 0},   {"1", 1},   {"2", 2},  {"7", 2}, {"abc", 0},
                          {"1.4", 1},   {"0.5", 0}, {" 1x", 1}, {"-1", 2}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        UpgradeHarness t("/srv", &files);
        if (c.stored) {
            t.settings.Values["UpdateMode"] = c.stored;
        }
        t.upgrade->RefreshUpgradeTab();
        EXPECT_TRUE(t.optMode(c.option).Value());
        EXPECT_EQ(t.upgrade->UpdateMode(), c.option);
        EXPECT_EQ(t.UpdateNow().Enabled(), c.option == 0);
        EXPECT_EQ(t.settings.Value("UpdateMode"), std::to_string(c.option));
    }
}

TEST_F(UpgradeTab, TriggerClickEnablesTheButtonOnlyForManualAndStoresAtOnce) {
    h.optMode(1).PerformClick();
    EXPECT_FALSE(h.UpdateNow().Enabled());
    EXPECT_EQ(h.settings.Value("UpdateMode"), "1");
    h.optMode(2).PerformClick();
    EXPECT_FALSE(h.UpdateNow().Enabled());
    EXPECT_EQ(h.settings.Value("UpdateMode"), "2");
    h.optMode(0).PerformClick();
    EXPECT_TRUE(h.UpdateNow().Enabled());
    EXPECT_EQ(h.settings.Writes, (Lines{"UpdateMode=1", "UpdateMode=2", "UpdateMode=0"}));
}

TEST_F(UpgradeTab, SelectingTheUpgradeTabRefreshesTheTargets) {
    h.upgrade->RefreshUpgradeTab();
    h.servers.Exes[0] = "login-server-new";
    EXPECT_EQ(h.oPath(0).Caption(), Local("/srv/login-server")) << "only the next refresh shows it";
    h.SSTab1().Tab(3);
    EXPECT_EQ(h.oPath(0).Caption(), Local("/srv/login-server"));
    h.SSTab1().Tab(2);
    EXPECT_EQ(h.oPath(0).Caption(), Local("/srv/login-server-new"));
}

TEST_F(UpgradeTab, BrowseStoresTheChosenFileAndCancelKeepsTheRow) {
    h.settings.Values["CharFrom"] = "/old/char";
    h.upgrade->RefreshUpgradeTab();
    h.dialogs.Files = {"/picked/char-server", ""};
    h.Get<controls::Button>("cmd_nBrowse", 1).PerformClick();
    EXPECT_EQ(h.nPath(1).Text(), "/picked/char-server");
    EXPECT_EQ(h.settings.Value("CharFrom"), "/picked/char-server");
    EXPECT_EQ(h.dialogs.Initial, Lines{"/old/char"});
    EXPECT_EQ(h.dialogs.Filters.front().substr(0, 12), "All files|*|");

    h.settings.Writes.clear();
    h.Get<controls::Button>("cmd_nBrowse", 1).PerformClick();  // cancelled
    EXPECT_EQ(h.nPath(1).Text(), "/picked/char-server");
    EXPECT_TRUE(h.settings.Writes.empty());
}

// The three browse buttons look alike: each dialog says which server's new build it chooses.
TEST_F(UpgradeTab, TheFileDialogNamesTheServerWhoseBuildIsChosen) {
    h.upgrade->RefreshUpgradeTab();
    h.dialogs.Files = {"", "", ""};
    for (int i = 0; i < 3; ++i) {
        h.Get<controls::Button>("cmd_nBrowse", i).PerformClick();
    }
    EXPECT_EQ(h.dialogs.FileTitles, Lines({"Select the new Login Server", "Select the new Char Server",
                                           "Select the new Map Server"}));
}

// A typed path is stored when the box is left, an option when it is clicked; a refresh shows what
// is stored.
TEST_F(UpgradeTab, TypedPathsAndTheOptionsAreStoredAndLoadedAgain) {
    struct Case {
        const char* what;
        std::function<void(UpgradeHarness&)> change;
        const char* setting;
        const char* stored;
    };
    const Case cases[] = {
        {"login path typed", [](auto& t) { ASSERT_TRUE(t.nPath(0).SetFromText("/typed/login")); },
         "LoginFrom", "/typed/login"},
        {"map path typed", [](auto& t) { ASSERT_TRUE(t.nPath(2).SetFromText("/typed/map")); }, "MapFrom",
         "/typed/map"},
        {"path emptied", [](auto& t) { ASSERT_TRUE(t.nPath(1).SetFromText("")); }, "CharFrom", ""},
        {"no backup", [](auto& t) { t.chk_Opts(0).PerformClick(); }, "UpgradeBackup", "0"},
        {"not only full", [](auto& t) { ASSERT_TRUE(t.chk_Opts(1).SetFromText("0")); }, "UpgradeFullOnly",
         "0"},
        {"not manual after", [](auto& t) { ASSERT_TRUE(t.chk_Opts(2).SetFromText("0")); }, "UpgradeSetManual",
         "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpgradeHarness t{"/srv", nullptr};
        t.settings.Values = {{"CharFrom", "/old/char"}};
        t.upgrade->RefreshUpgradeTab();
        c.change(t);
        EXPECT_EQ(t.settings.Value(c.setting), c.stored);

        UpgradeHarness again{"/srv", nullptr};  // the launcher started again
        again.settings.Values = t.settings.Values;
        again.upgrade->RefreshUpgradeTab();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(again.nPath(i).Text(), t.nPath(i).Text()) << i;
            EXPECT_EQ(again.chk_Opts(i).Value(), t.chk_Opts(i).Value()) << i;
        }
    }
}

TEST_F(UpgradeTab, OptionsAreCheckedUntilStoredOtherwise) {
    h.upgrade->RefreshUpgradeTab();
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(h.chk_Opts(k).Value(), 1) << k;
    }
    for (const std::string& write : h.settings.Writes) {
        EXPECT_EQ(write.rfind("Upgrade", 0), std::string::npos) << "loading stores no option: " << write;
    }
    h.settings.Values = {{"UpgradeBackup", "0"}, {"UpgradeFullOnly", "x"}, {"UpgradeSetManual", "0"}};
    h.upgrade->RefreshUpgradeTab();
    EXPECT_EQ(h.chk_Opts(0).Value(), 0);
    EXPECT_EQ(h.chk_Opts(1).Value(), 1) << "anything but 0 checks";
    EXPECT_EQ(h.chk_Opts(2).Value(), 0);
}

// The tab's values are loaded by RefreshUpgradeTab (start-up step 12), after the table; the table
// only saves the trigger.
TEST_F(UpgradeTab, TheSettingsTableOnlySavesTheMode) {
    auto rows = h.upgrade->SettingsRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "UpdateMode");
    EXPECT_FALSE(rows[0].load);
    ASSERT_TRUE(rows[0].save);
    h.settings.Values = {{"UpdateMode", "7"}};
    h.upgrade->RefreshUpgradeTab();
    EXPECT_TRUE(h.optMode(2).Value());
    EXPECT_EQ(rows[0].save(), "2");
    h.optMode(1).Value(true);
    EXPECT_EQ(rows[0].save(), "1");
}

TEST_F(UpgradeTab, ControlsNoLongerCallAnUpgradeThatIsGone) {
    h.upgrade.reset();
    h.SSTab1().Tab(2);
    h.optMode(1).PerformClick();
    h.Get<controls::Button>("UpdateNow").PerformClick();
    EXPECT_TRUE(h.settings.Writes.empty());
    EXPECT_TRUE(h.dialogs.Boxes.empty());
}

// The button over fake files that make every result reachable.
class UpgradeNowButton : public ::testing::Test {
  protected:
    UpgradeNowButton() {
        for (int i = 0; i < 3; ++i) {
            files.Times[std::string("/new/") + kServerExe[i]] = "2010-03-01 10:00:00";
            files.Times[Local(std::string("/srv/") + kServerExe[i])] = "2009-01-01 00:00:00";
            h.nPath(i).Text(std::string("/new/") + kServerExe[i]);
        }
    }
    FakeFiles files;
    UpgradeHarness h{"/srv", &files};
};

TEST_F(UpgradeNowButton, AsksFirstWhenServersRunAndNoStopsHere) {
    h.servers.Pids = {0, 0, 103};
    h.dialogs.Answers = {MsgAnswer::No};
    h.UpdateNow().PerformClick();
    ASSERT_EQ(h.dialogs.Boxes.size(), 1u);
    EXPECT_EQ(h.dialogs.Boxes[0].Text, "The server components are running.\r\n¿Stop all to Upgrade?");
    EXPECT_EQ(h.dialogs.Boxes[0].Icon, MsgIcon::Question);
    EXPECT_EQ(h.dialogs.Boxes[0].Buttons, platform::MsgButtons::YesNo);
    EXPECT_TRUE(h.log.Texts.empty());
    EXPECT_TRUE(h.servers.Calls.empty());

    h.dialogs.Answers = {MsgAnswer::Yes};
    h.UpdateNow().PerformClick();
    EXPECT_EQ(h.dialogs.Texts(), (Lines{"The server components are running.\r\n¿Stop all to Upgrade?",
                                        "The server components are running.\r\n¿Stop all to Upgrade?",
                                        "Upgrade was succesfull!"}));
    EXPECT_EQ(h.servers.Calls.back(), "start 2");
}

TEST_F(UpgradeNowButton, ShowsTheResultOfTheRun) {
    struct Case {
        const char* what;
        std::function<void(UpgradeHarness&, FakeFiles&)> arrange;
        const char* text;
        MsgIcon icon;
        int tabAfter;
    };
    const Case cases[] = {
        {"done", [](auto&, auto&) {}, "Upgrade was succesfull!", MsgIcon::Information, 1},
        {"same version", [](auto& t, auto&) { t.upgrade->RunUpgrade(0); },
         "FROM and TO components are the same version, upgrade stopped!", MsgIcon::Information, 1},
        {"some unchanged",
         [](auto& t, auto& f) {
             t.upgrade->RunUpgrade(0);
             f.Times["/new/map-server"] = "2011-01-01 00:00:00";
         },
         "Some components don't have changes, upgrade stopped!", MsgIcon::Information, 1},
        {"failure", [](auto&, auto& f) { f.Failing.insert(Local("/srv/LBackup")); },
         "Error, please check log Window!", MsgIcon::Information, 0},
        {"empty", [](auto& t, auto&) { t.nPath(0).Text(""); },
         "Please, select the right new components (login, char, map)", MsgIcon::Information, 1},
        {"same", [](auto& t, auto&) { t.nPath(0).Text("/new/map-server"); },
         "Error, please select the right components.", MsgIcon::Critical, 1},
        {"char missing", [](auto&, auto& f) { f.Times.erase("/new/char-server"); },
         "File missing: /new/char-server", MsgIcon::Critical, 1},
        {"map missing", [](auto&, auto& f) { f.Times.erase("/new/map-server"); },
         "File missing: /new/map-server", MsgIcon::Critical, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFiles f = files;
        UpgradeHarness t("/srv", &f);
        for (int i = 0; i < 3; ++i) {
            t.nPath(i).Text(h.nPath(i).Text());
        }
        c.arrange(t, f);
        int tabWhenShown = -1;
        t.dialogs.OnMsgBox = [&](const FakeDialogs::Box&) { tabWhenShown = t.SSTab1().Tab(); };
        t.UpdateNow().PerformClick();
        ASSERT_EQ(t.dialogs.Boxes.size(), 1u);
        EXPECT_EQ(t.dialogs.Boxes[0].Text, c.text);
        EXPECT_EQ(t.dialogs.Boxes[0].Icon, c.icon);
        EXPECT_EQ(tabWhenShown, 1) << "the log is shown after the box";
        EXPECT_EQ(t.SSTab1().Tab(), c.tabAfter);
    }
}

TEST_F(UpgradeNowButton, ConsoleCommandRunsTheSameQuestionAndGivesTheMessage) {
    std::string answer = "x";
    EXPECT_FALSE(h.upgrade->ConsoleCommand("status", answer));
    EXPECT_FALSE(h.upgrade->ConsoleCommand("upgrades", answer));
    EXPECT_EQ(answer, "x");

    EXPECT_TRUE(h.upgrade->ConsoleCommand("upgrade now", answer));
    EXPECT_EQ(answer, "usage: upgrade");

    h.optMode(1).PerformClick();
    EXPECT_TRUE(h.upgrade->ConsoleCommand("upgrade", answer));
    EXPECT_EQ(answer, "\"Upgrade Now!\" is disabled while the upgrade trigger is not \"Manual\"");
    EXPECT_TRUE(h.log.Texts.empty());

    h.optMode(0).PerformClick();
    h.servers.Pids = {101, 0, 0};
    h.dialogs.Answers = {MsgAnswer::No};
    EXPECT_TRUE(h.upgrade->ConsoleCommand("  upgrade \n", answer));
    EXPECT_EQ(answer, "upgrade cancelled");
    EXPECT_TRUE(h.servers.Calls.empty());

    h.dialogs.Answers = {MsgAnswer::Yes};
    EXPECT_TRUE(h.upgrade->ConsoleCommand("upgrade", answer));
    EXPECT_EQ(answer, "Upgrade was succesfull!");
    EXPECT_EQ(h.dialogs.Texts().size(), 2u) << "two questions, the result is printed instead of shown";
    EXPECT_EQ(h.servers.Calls.back(), "start 0");
}

}  // namespace
}  // namespace tamix::testing
