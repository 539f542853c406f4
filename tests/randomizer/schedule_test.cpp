#include <gtest/gtest.h>

#include <algorithm>

#include "randomizer/randomizer_fixture.h"

namespace tamix::testing {
namespace {

constexpr const char* kBattle = "conf/battle_athena.conf";
constexpr int64_t kMinute = 60'000;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

class Schedule : public ::testing::Test {
  protected:
    Randomizer& Start(const std::string& mode = "0") {
        f.WriteFile(kBattle, "a: 0\n");
        f.WriteFile("randomize.xml", "<Randomize>\r\n\t<a Min=\"1\" Max=\"2\"/>\r\n</Randomize>\r\n");
        if (!mode.empty())
            f.settings.Values["AutoRandomize"] = mode;
        return f.Start();
    }
    int Runs() const {
        int runs = 0;
        for (const auto& line : f.log.Lines())
            runs += line.first == "Starting Randomizer - Updating battle_athena.conf";
        return runs;
    }
    controls::Timer& Calendar() { return *f.scheduler.FindTimer("tmr_Calendar"); }
    void AddEntry(const std::string& day, int hour, int minute, bool restart) {
        auto& days = f.Get<controls::ComboBox>("lstDay");
        days.ListIndex(days.FindItem(day));
        f.Get<controls::ScrollBar>("ScrollTime", 0).Value(hour);
        f.Get<controls::ScrollBar>("ScrollTime", 1).Value(minute);
        f.Get<controls::ComboBox>("cmbRstrt").ListIndex(restart ? 0 : 1);
        f.Get<controls::Button>("cmdCalendar", 0).PerformClick();
    }
    RandomizerFixture f;
};

TEST_F(Schedule, SettingsRowsInLoadAndSaveOrder) {
    Randomizer& r = f.Make();
    std::vector<std::string> loaded, saved;
    for (const SettingRow& row : r.SettingsRows()) {
        if (row.load)
            loaded.push_back(row.name + "=" + row.defaultValue);
        if (row.save)
            saved.push_back(row.name);
    }
    EXPECT_EQ(loaded, (std::vector<std::string>{"AutoRandomize=1", "AutoRandomize=0", "AutoRandomize=0",
                                                "MaxRndDay=1", "MaxRndHour=1",
                                                "LastRandomize=", "DayRndCnt=0", "HourRndCnt=0"}));
    EXPECT_EQ(saved, (std::vector<std::string>{"AutoRandomize", "MaxRndDay", "MaxRndHour"}));
}

TEST_F(Schedule, TheModeSelectsItsButtonAndTheCalendarClockRunsOnlyInProgram) {
    const std::vector<std::tuple<std::string, int, std::string>> cases = {
        {"", 0, "0"}, {"0", 0, "0"}, {"1", 1, "1"}, {"2", 2, "2"}, {"7", -1, "2"}};
    for (const auto& [stored, selected, saved] : cases) {
        SCOPED_TRACE(stored);
        RandomizerFixture g;
        if (!stored.empty())
            g.settings.Values["AutoRandomize"] = stored;
        Randomizer& r = g.Make();
        g.LoadRows();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(g.Get<controls::OptionButton>("opt_Rnd", i).Value(), i == selected) << i;
        }
        EXPECT_EQ(g.scheduler.FindTimer("tmr_Calendar")->Enabled(), selected == 2);
        for (const SettingRow& row : r.SettingsRows()) {
            if (row.name == "AutoRandomize" && row.save) {
                EXPECT_EQ(row.save(), saved);
            }
        }
    }
    Start("2");
    EXPECT_TRUE(Calendar().Enabled());
    f.Get<controls::OptionButton>("opt_Rnd", 1).PerformClick();
    EXPECT_FALSE(Calendar().Enabled());
}

TEST_F(Schedule, LimitsAreCrossedOverAndCountersFallBackToDefaults) {
    f.settings.Values = {{"MaxRndDay", "3x"},
                         {"MaxRndHour", "abc"},
                         {"LastRandomize", "2024-02-30 10:00:00"},
                         {"DayRndCnt", "x"},
                         {"HourRndCnt", "4"}};
    Randomizer& r = f.Make();
    f.LoadRows();
    EXPECT_EQ(f.Get<controls::TextBox>("txtMxD", 0).Text(), "3");
    EXPECT_EQ(f.Get<controls::TextBox>("txtMxD", 1).Text(), "0");
    ASSERT_TRUE(r.LastRandomize.has_value());
    EXPECT_EQ(r.LastRandomize->Day, 15);  // the time of loading
    EXPECT_EQ(r.DayRndCnt, 0);
    EXPECT_EQ(r.HourRndCnt, 4);
}

TEST_F(Schedule, MapStartRunsWithinTheHourAndDayLimits) {
    Randomizer& r = Start("0");  // limits 1 and 1; now Friday 12:00
    r.RandomizeOnMapStart();
    EXPECT_EQ(Runs(), 1);
    EXPECT_EQ(f.settings.Writes,
              (std::vector<std::string>{"LastRandomize=2024-03-15 12:00:00", "DayRndCnt=1", "HourRndCnt=1"}));
    f.scheduler.Advance(30 * kMinute);
    r.RandomizeOnMapStart();  // same hour: skipped, nothing written
    EXPECT_EQ(Runs(), 1);
    EXPECT_EQ(f.settings.Writes.size(), 3u);
    f.scheduler.Advance(kHour);
    r.RandomizeOnMapStart();  // a new hour, but the day holds its one run
    EXPECT_EQ(Runs(), 1);
    EXPECT_EQ(r.HourRndCnt, 0);  // reset in memory only
    EXPECT_EQ(f.settings.Values["HourRndCnt"], "1");
    f.scheduler.Advance(kDay);
    r.RandomizeOnMapStart();  // a new day
    EXPECT_EQ(Runs(), 2);
    EXPECT_EQ(f.settings.Values["LastRandomize"], "2024-03-16 13:30:00");
    f.scheduler.Advance(7 * kDay);
    r.RandomizeOnMapStart();  // the same weekday and hour a week later is a new window
    EXPECT_EQ(Runs(), 3);
}

// Only a start that rewrote ruled lines counts towards the limits and moves LastRandomize.
TEST_F(Schedule, AMapStartRunThatChangedNothingDoesNotCount) {
    struct Case {
        const char* what;
        const char* battle;  // nullptr: no battle file
        const char* rules;
        bool counts;
    };
    const char* kNoRules = "<Randomize>\r\n</Randomize>\r\n";
    const char* kRuleA = "<Randomize>\r\n\t<a Min=\"1\" Max=\"2\"/>\r\n</Randomize>\r\n";
    const Case cases[] = {
        {"no rules", "a: 0\n", kNoRules, false},
        {"no rules file", "a: 0\n", nullptr, false},
        {"no ruled line in the file", "b: 0\n", kRuleA, false},
        {"the battle file missing", nullptr, kRuleA, false},
        {"a ruled line", "a: 0\n", kRuleA, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RandomizerFixture g;
        if (c.battle != nullptr) {
            g.WriteFile(kBattle, c.battle);
        }
        if (c.rules != nullptr) {
            g.WriteFile("randomize.xml", c.rules);
        }
        g.settings.Values = {{"AutoRandomize", "0"},
                             {"LastRandomize", "2024-03-15 09:00:00"},
                             {"DayRndCnt", "0"},
                             {"HourRndCnt", "0"}};
        Randomizer& r = g.Start();
        g.scheduler.Advance(kMinute);
        r.RandomizeOnMapStart();
        EXPECT_EQ(r.DayRndCnt, c.counts ? 1 : 0);
        EXPECT_EQ(r.HourRndCnt, c.counts ? 1 : 0);
        EXPECT_EQ(g.settings.Values["LastRandomize"],
                  c.counts ? "2024-03-15 12:01:00" : "2024-03-15 09:00:00");
        EXPECT_EQ(g.settings.Values["DayRndCnt"], c.counts ? "1" : "0");
    }
}

// The operator's case: the launcher's own start found no rules; rules added later randomize the
// next map start of the same hour.
TEST_F(Schedule, RulesAddedAfterAnEmptyMapStartRandomizeTheNextOne) {
    f.WriteFile(kBattle, "a: 0\n");
    f.settings.Values["AutoRandomize"] = "0";
    Randomizer& r = f.Start();  // limits 1 and 1
    r.RandomizeOnMapStart();
    EXPECT_NE(std::find(f.log.Texts.begin(), f.log.Texts.end(), "Randomizer Information: Nothing to do!"),
              f.log.Texts.end());
    EXPECT_EQ(Runs(), 0);
    std::string answer;
    ASSERT_TRUE(r.ConsoleCommand("rule a 1 2", answer));
    ASSERT_EQ(answer, "rule a:1 to 2");
    f.scheduler.Advance(5 * kMinute);
    r.RandomizeOnMapStart();
    EXPECT_EQ(Runs(), 1);
    EXPECT_EQ(r.DayRndCnt, 1);
    EXPECT_EQ(f.settings.Values["LastRandomize"], "2024-03-15 12:05:00");
}

TEST_F(Schedule, HourlyTwoDailyThreeWithinOneHour) {
    f.settings.Values = {{"MaxRndDay", "2"}, {"MaxRndHour", "3"}};
    Randomizer& r = Start("0");
    for (int i = 0; i < 3; ++i) {
        r.RandomizeOnMapStart();
        f.scheduler.Advance(kMinute);
    }
    EXPECT_EQ(Runs(), 2);
    EXPECT_EQ(r.HourRndCnt, 2);
    EXPECT_EQ(r.DayRndCnt, 2);
}

TEST_F(Schedule, ANonNumericHourlyLimitSkipsEveryStartInAWindowThatHoldsARun) {
    f.settings.Values = {{"LastRandomize", "2024-03-15 11:10:00"},
                         {"HourRndCnt", "1"},
                         {"DayRndCnt", "1"},
                         {"MaxRndHour", "9"}};
    Randomizer& r = Start("0");
    f.Get<controls::TextBox>("txtMxD", 0).Text("none");
    r.RandomizeOnMapStart();  // 12:00, a new hour window: its first start passes whatever the limit
    EXPECT_EQ(Runs(), 1);
    r.RandomizeOnMapStart();
    r.RandomizeOnMapStart();
    EXPECT_EQ(Runs(), 1);
}

TEST_F(Schedule, OtherModesNeverRunAtMapStartButRandomizeNowRunsInEvery) {
    for (const std::string mode : {"1", "2"}) {
        RandomizerFixture g;
        g.WriteFile(kBattle, "a: 0\n");
        g.settings.Values["AutoRandomize"] = mode;
        Randomizer& r = g.Start();
        r.RandomizeOnMapStart();
        EXPECT_TRUE(g.log.Texts.empty()) << mode;
        g.Get<controls::Button>("Command2").PerformClick();
        EXPECT_EQ(g.log.Texts, (std::vector<std::string>{"Randomizer Information: Nothing to do!"}));
        EXPECT_EQ(g.Get<controls::TabStrip>("SSTab1").Tab(), 0);
    }
    // A failed read during "Randomize Now!" still ends on the Status tab.
    Start("1");
    std::filesystem::remove(f.root.File(kBattle));
    f.Get<controls::Button>("Command2").PerformClick();
    EXPECT_EQ(f.log.Kinds.back(), 2);
    EXPECT_EQ(f.Tab(), 0);
}

TEST_F(Schedule, CalendarEditor) {
    Start("1");
    EXPECT_EQ(f.Get<controls::ComboBox>("lstDay").Text(), "Mon");
    EXPECT_EQ(f.Get<controls::ComboBox>("cmbRstrt").Text(), "Yes");
    AddEntry("Mon", 7, 5, false);
    AddEntry("Mon", 7, 5, true);  // exists: nothing changes
    EXPECT_EQ(f.Get<controls::TextBox>("txt_Time", 0).Text(), "07");
    EXPECT_EQ(f.Get<controls::TextBox>("txt_Time", 1).Text(), "05");
    auto& list = f.Get<controls::ListBox>("lstDTRands");
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"Mon 07:05 restart=N"}));
    docstore::FieldPtr entry =
        f.randomizer->RandomizerDoc().Childs().Child("Calendar")->Fields().Field("Mon_07:05");
    EXPECT_EQ(entry->Parameters().Parameter("Restart")->Value(), "No");
    EXPECT_NE(f.ReadFile("rndcalendar.xml").find("\t<Mon_07:05 Restart=\"No\"/>\r\n"), std::string::npos);
    AddEntry("Sun", 23, 59, true);
    EXPECT_EQ(list.List(1), "Sun 23:59 restart=Y");
    f.Get<controls::Button>("cmdCalendar", 1).PerformClick();  // nothing selected
    EXPECT_EQ(list.ListCount(), 2);
    list.ListIndex(0);
    f.Get<controls::Button>("cmdCalendar", 1).PerformClick();
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"Sun 23:59 restart=Y"}));
    EXPECT_EQ(f.ReadFile("rndcalendar.xml").find("Mon_07"), std::string::npos);
    EXPECT_EQ(Randomizer::DayNumber("Sun"), 7);
    EXPECT_EQ(Randomizer::DayNumber("sun"), 0);
}

// The operator types the hour and the minute; a key that would leave the range is refused, and
// leaving the box shows the time as the bar holds it.
TEST_F(Schedule, TheCalendarTimeIsTyped) {
    Start("1");
    struct Case {
        int index;
        const char* typed;
        const char* whileTyping;
        int value;
        const char* shown;
    } cases[] = {
        {0, "3", "3", 3, "03"},    {0, "23", "23", 23, "23"}, {0, "24", "2", 2, "02"},
        {0, "3x", "3", 3, "03"},   {0, "x", "00", 0, "00"},   {0, "9 9", "9", 9, "09"},
        {1, "18", "18", 18, "18"}, {1, "59", "59", 59, "59"}, {1, "60", "6", 6, "06"},
        {1, "075", "07", 7, "07"}, {1, "-5", "5", 5, "05"},
    };
    for (const Case& c : cases) {
        auto& box = f.Get<controls::TextBox>("txt_Time", c.index);
        auto& bar = f.Get<controls::ScrollBar>("ScrollTime", c.index);
        bar.Value(0);
        EXPECT_FALSE(box.Locked());
        box.Focus();  // selects the whole text, so typing replaces it
        for (const char* key = c.typed; *key != 0; ++key) {
            box.TypeKey(static_cast<unsigned char>(*key));
        }
        EXPECT_EQ(box.Text(), c.whileTyping) << c.index << " " << c.typed;
        EXPECT_EQ(bar.Value(), c.value) << c.index << " " << c.typed;
        box.LoseFocus();
        EXPECT_EQ(box.Text(), c.shown) << c.index << " " << c.typed;
    }
    // Emptied, the box shows the bar's time again when left.
    auto& hour = f.Get<controls::TextBox>("txt_Time", 0);
    f.Get<controls::ScrollBar>("ScrollTime", 0).Value(5);
    hour.Focus();
    hour.TypeKey(controls::kKeyBackspace);
    EXPECT_EQ(hour.Text(), "");
    hour.LoseFocus();
    EXPECT_EQ(hour.Text(), "05");
    // An entry added while the minute is still half typed is named as the bars hold it.
    auto& minute = f.Get<controls::TextBox>("txt_Time", 1);
    minute.Focus();
    minute.TypeKey('8');
    f.Get<controls::Button>("cmdCalendar", 0).PerformClick();
    EXPECT_EQ(f.Get<controls::ListBox>("lstDTRands").Items(),
              (std::vector<std::string>{"Mon 05:08 restart=Y"}));
}

TEST_F(Schedule, TheLimitBoxesTakeDigitsOnly) {
    Start("1");
    for (int i = 0; i < 2; ++i) {
        auto& box = f.Get<controls::TextBox>("txtMxD", i);
        box.Text("");
        for (char key : std::string("x0 3-.a")) {
            box.TypeKey(static_cast<unsigned char>(key));
        }
        EXPECT_EQ(box.Text(), "03") << i;
    }
}

TEST_F(Schedule, AnEntryRunsOnceInItsMinuteAndAgainAWeekLater) {
    Randomizer& r = Start("2");
    AddEntry("Fri", 12, 3, true);
    f.servers.OnRestart = [this] { f.log.AddLogEntry("(restarted)", 0); };
    f.log.Clear();
    f.scheduler.Advance(2 * kMinute + 59'000);  // 12:02:59: not yet
    EXPECT_EQ(Runs(), 0);
    f.scheduler.Advance(kMinute);  // four ticks within 12:03
    EXPECT_EQ(Runs(), 1);
    EXPECT_EQ(f.servers.Calls, (std::vector<std::string>{"restart running"}));
    const std::vector<std::string> texts = f.log.Texts;
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[texts.size() - 2], "Randomize: Restarting Server");
    EXPECT_EQ(texts.back(), "(restarted)");
    EXPECT_EQ(f.settings.Values["LastRandProcess"], "2024-03-15 12:03:00");

    f.scheduler.Advance(7 * kDay);
    EXPECT_EQ(Runs(), 2);
    EXPECT_EQ(f.servers.Calls.size(), 2u);
    EXPECT_EQ(f.settings.Values["LastRandProcess"], "2024-03-22 12:03:00");
    (void)r;
}

TEST_F(Schedule, AnEmptyRuleSetStillRunsAndOddEntriesAreSkipped) {
    f.WriteFile(kBattle, "a: 0\n");
    f.WriteFile("rndcalendar.xml",
                "<Calendar>\r\n\t<Fri_12_01 Restart=\"No\"/>\r\n\t<Fri_12:01 Restart=\"No\"/>\r\n"
                "</Calendar>\r\n");
    f.settings.Values["AutoRandomize"] = "2";
    f.Start();
    EXPECT_EQ(f.Get<controls::ListBox>("lstDTRands").List(0), "Fri 12 01 restart=N");
    f.scheduler.Advance(2 * kMinute);
    EXPECT_EQ(f.log.Texts, (std::vector<std::string>{"Randomize: Nothing to do!",
                                                     "Randomizer Information: Nothing to do!"}));
    EXPECT_TRUE(f.servers.Calls.empty());
}

TEST_F(Schedule, NoCalendarRunOutsideProgramMode) {
    Start("1");
    AddEntry("Fri", 12, 1, true);
    f.scheduler.Advance(10 * kMinute);
    EXPECT_EQ(Runs(), 0);
    EXPECT_TRUE(f.servers.Calls.empty());
}

}  // namespace
}  // namespace tamix::testing
