#include <gtest/gtest.h>

#include <tuple>

#include "randomizer/randomizer_fixture.h"

namespace tamix::testing {
namespace {

TEST(RandomizerConsole, EachCommandAnswersInOneLine) {
    RandomizerFixture f;
    f.WriteFile("conf/battle_athena.conf", "base_exp_rate: 100\ndrop_rate: 5\n");
    Randomizer& r = f.Start();
    f.random.fallback = 0.0;
    // Line, answer, and whether it is a refusal (bad input, nothing done).
    const std::vector<std::tuple<std::string, std::string, bool>> script = {
        {"rules", "no rules", false},
        {"randomize", "nothing to do: there are no rules", false},
        {"rule base_exp_rate 100 300", "rule base_exp_rate:100 to 300", false},
        {"rule drop_rate 007 -3", "not changed: MIN must be lower than MAX", true},
        {"rule drop_rate -3 007", "rule drop_rate:-3 to 7", false},
        {"rule drop_rate 5 5", "not changed: MIN and MAX must be different", true},
        {"rule drop_rate 1.5 3", "MIN and MAX must be whole numbers of at most 9 characters", true},
        {"rule drop_rate 1 1234567890", "MIN and MAX must be whole numbers of at most 9 characters", true},
        {"rule nosuch 1 2", "no parameter nosuch in the battle configuration", true},
        {"rule drop_rate 1", "usage: rule NAME MIN MAX", true},
        {"rules", "2 rule(s): base_exp_rate:100 to 300, drop_rate:-3 to 7", false},
        {"randomize", "randomized: 2 line(s) changed in 1 file(s) written", false},
        {"unrule drop_rate", "removed the rule drop_rate", false},
        {"unrule drop_rate", "no rule drop_rate", true},
        {"calendar", "the calendar is empty", false},
        {"calendar add mon 7:05 no", "added Mon 07:05 restart=N", false},
        {"calendar add Mon 07:05 yes", "Mon 07:05 is already in the calendar", true},
        {"calendar add Sun 23:59 YES", "added Sun 23:59 restart=Y", false},
        {"calendar add Xyz 10:00 yes",
         "DAY must be one of Mon Tue Wed Thu Fri Sat Sun and the time HH:MM (00:00 to 23:59)", true},
        {"calendar add Mon 24:00 yes",
         "DAY must be one of Mon Tue Wed Thu Fri Sat Sun and the time HH:MM (00:00 to 23:59)", true},
        {"calendar add Mon 10:00 maybe", "the restart flag must be yes or no", true},
        {"calendar", "2 calendar entries: Mon 07:05 restart=N, Sun 23:59 restart=Y", false},
        {"calendar remove Mon 07:05", "removed Mon 07:05 from the calendar", false},
        {"calendar remove Mon 07:05", "no calendar entry Mon 07:05", true},
        {"calendar list", "usage: calendar | calendar add DAY HH:MM yes|no | calendar remove DAY HH:MM",
         true},
    };
    for (const auto& [line, expected, refusal] : script) {
        std::string answer;
        bool refused = !refusal;
        EXPECT_TRUE(r.ConsoleCommand(line, answer, &refused)) << line;
        EXPECT_EQ(answer, expected) << line;
        EXPECT_EQ(refused, refusal) << line;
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
        bool refused = false;
        EXPECT_TRUE(r.ConsoleCommand(line, answer, &refused));
        EXPECT_EQ(answer, "the battle configuration was not loaded at start-up; nothing to edit") << line;
        EXPECT_TRUE(refused) << line;
    }
    EXPECT_FALSE(f.Exists("randomize.xml"));
    EXPECT_FALSE(f.Exists("rndcalendar.xml"));
}

}  // namespace
}  // namespace tamix::testing
