#include <gtest/gtest.h>

#include "randomizer/randomizer_fixture.h"

namespace tamix::testing {
namespace {

TEST(RandomizerConsole, EachCommandAnswersInOneLine) {
    RandomizerFixture f;
    f.WriteFile("conf/battle_athena.conf", "base_exp_rate: 100\ndrop_rate: 5\n");
    Randomizer& r = f.Start();
    f.random.fallback = 0.0;
    const std::vector<std::pair<std::string, std::string>> script = {
        {"rules", "no rules"},
        {"randomize", "nothing to do: there are no rules"},
        {"rule base_exp_rate 100 300", "rule base_exp_rate:100 to 300"},
        {"rule drop_rate 007 -3", "rule drop_rate:7 to -3"},
        {"rule drop_rate 5 5", "not changed: MIN and MAX must be different"},
        {"rule drop_rate 1.5 3", "MIN and MAX must be whole numbers of at most 9 characters"},
        {"rule drop_rate 1 1234567890", "MIN and MAX must be whole numbers of at most 9 characters"},
        {"rule nosuch 1 2", "no parameter nosuch in the battle configuration"},
        {"rule drop_rate 1", "usage: rule NAME MIN MAX"},
        {"rules", "2 rule(s): base_exp_rate:100 to 300, drop_rate:7 to -3"},
        {"randomize", "randomized: 2 line(s) changed in 1 file(s) written"},
        {"unrule drop_rate", "removed the rule drop_rate"},
        {"unrule drop_rate", "no rule drop_rate"},
        {"calendar", "the calendar is empty"},
        {"calendar add mon 7:05 no", "added Mon 07:05 restart=N"},
        {"calendar add Mon 07:05 yes", "Mon 07:05 is already in the calendar"},
        {"calendar add Sun 23:59 YES", "added Sun 23:59 restart=Y"},
        {"calendar add Xyz 10:00 yes",
         "DAY must be one of Mon Tue Wed Thu Fri Sat Sun and the time HH:MM (00:00 to 23:59)"},
        {"calendar add Mon 24:00 yes",
         "DAY must be one of Mon Tue Wed Thu Fri Sat Sun and the time HH:MM (00:00 to 23:59)"},
        {"calendar add Mon 10:00 maybe", "the restart flag must be yes or no"},
        {"calendar", "2 calendar entries: Mon 07:05 restart=N, Sun 23:59 restart=Y"},
        {"calendar remove Mon 07:05", "removed Mon 07:05 from the calendar"},
        {"calendar remove Mon 07:05", "no calendar entry Mon 07:05"},
        {"calendar list", "usage: calendar | calendar add DAY HH:MM yes|no | calendar remove DAY HH:MM"},
    };
    for (const auto& [line, expected] : script) {
        std::string answer;
        EXPECT_TRUE(r.ConsoleCommand(line, answer)) << line;
        EXPECT_EQ(answer, expected) << line;
    }
    EXPECT_EQ(f.ReadFile("conf/battle_athena.conf"), "base_exp_rate: 100\ndrop_rate: -3\n");
    EXPECT_TRUE(f.dialogs.Boxes.empty());
    std::string answer;
    EXPECT_FALSE(r.ConsoleCommand("status", answer));
    EXPECT_FALSE(r.ConsoleCommand("", answer));
}

TEST(RandomizerConsole, EditsAreRefusedWithoutTheBattleConfiguration) {
    RandomizerFixture f;
    Randomizer& r = f.Start();
    std::string answer;
    for (const char* line : {"rule a 1 2", "unrule a", "calendar add Mon 07:05 yes"}) {
        EXPECT_TRUE(r.ConsoleCommand(line, answer));
        EXPECT_EQ(answer, "the battle configuration was not loaded at start-up; nothing to edit") << line;
    }
    EXPECT_FALSE(f.Exists("randomize.xml"));
    EXPECT_FALSE(f.Exists("rndcalendar.xml"));
}

}  // namespace
}  // namespace tamix::testing
