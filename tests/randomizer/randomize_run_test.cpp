#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <sstream>

#include "base/system_files.h"
#include "platform/system_names.h"
#include "randomizer/battle_lines.h"
#include "randomizer/randomizer_fixture.h"
#include "support/special_files.h"

namespace tamix::testing {
namespace {

constexpr const char* kBattle = "conf/battle_athena.conf";

// Which file is at path: a rewrite by rename gives it a new one.
base::FileIdentity IdentityOf(const std::string& path) {
    base::FileInfo info;
    EXPECT_EQ(base::PathInfo(path, base::Links::Follow, info), 0) << path;
    return info.Identity;
}

struct Rule {
    std::string name, min, max;
};

void AddRules(Randomizer& r, const std::vector<Rule>& rules) {
    docstore::Fields& fields = r.RandomizerDoc().Childs().Child("Randomize")->Fields();
    for (const Rule& rule : rules) {
        fields.AddField(rule.name, "", "", 3);
        fields.Items().back()->Parameters().AddParameter("Min", rule.min);
        fields.Items().back()->Parameters().AddParameter("Max", rule.max);
    }
}

struct LineCase {
    const char* title;
    std::string in;
    std::vector<Rule> rules;
    std::vector<double> draws;
    std::string out;
};

TEST(RandomizeRun, RewritesOnlyTheRuledLines) {
    const std::vector<LineCase> cases = {
        {"name, colon, blank, number", "a: 5\n", {{"a", "1", "3"}}, {0.5}, "a: 2\n"},
        {"a comment after the value goes", "a: 5 // five\nb: 1\n", {{"a", "1", "3"}}, {0.0}, "a: 1\nb: 1\n"},
        {"no blank after the colon gets one", "a:5", {{"a", "1", "3"}}, {0.99}, "a: 3"},
        {"a word value is left alone", "a: yes\n", {{"a", "1", "3"}}, {0.4}, "a: yes\n"},
        {"blank before the colon or the name: unchanged",
         "a : 5\n a: 5\n",
         {{"a", "1", "3"}},
         {},
         "a : 5\n a: 5\n"},
        {"comments stay, whatever they hold", "//a: 5\n/a: 5\n", {{"a", "1", "3"}}, {}, "//a: 5\n/a: 5\n"},
        {"case counts", "A: 5\n", {{"a", "1", "3"}}, {}, "A: 5\n"},
        {"two lines, one draw", "a: 0\nx: 0\na: 0\n", {{"a", "1", "3"}}, {0.0, 0.9}, "a: 1\nx: 0\na: 1\n"},
        {"CR LF stays CR LF, a final line without end stays so",
         "a: 0\r\nb: 0\r\nc: 0",
         {{"a", "10", "20"}, {"c", "10", "20"}},
         {0.0, 0.0},
         "a: 10\r\nb: 0\r\nc: 10"},
        {"empty lines and the final line end survive",
         "\n\na: 0\n\n",
         {{"a", "4", "5"}},
         {0.0},
         "\n\na: 4\n\n"},
        {"equal bounds set the value", "a: 9 // old\n", {{"a", "7", "7"}}, {}, "a: 7\n"},
        {"halves to even: 1.5 and 2.5 are 2 and 2", "a: 9\n", {{"a", "1.5", "2.5"}}, {}, "a: 2\n"},
        {"Min above Max is ordered", "a: 9\n", {{"a", "3", "1"}}, {0.0}, "a: 1\n"},
        {"bounds that are no numbers count as 0", "a: 9\n", {{"a", "x", "y"}}, {}, "a: 0\n"},
        {"negative bounds", "a: 0\n", {{"a", "-5", "-3"}}, {0.0}, "a: -5\n"},
        {"a draw just below 1 stays within the bounds",
         "a: 0\n",
         {{"a", "-2000000000", "100000000"}},
         {0.9999999999999999},
         "a: 100000000\n"},
        {"an import line is never a rule's line",
         "import: conf/none.conf\n",
         {{"import", "1", "2"}},
         {},
         "import: conf/none.conf\n"},
        {"a bare CR is part of its line", "a: 1\rb: 2\n", {{"b", "1", "2"}}, {}, "a: 1\rb: 2\n"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.title);
        RandomizerFixture f;
        f.WriteFile(kBattle, c.in);
        Randomizer& r = f.Start();
        AddRules(r, c.rules);
        f.random.draws.assign(c.draws.begin(), c.draws.end());
        r.RunRandomizer();
        EXPECT_EQ(f.ReadFile(kBattle), c.out);
        EXPECT_EQ(f.log.Texts.back(),
                  "Randomize was succesfull, " + std::to_string(c.rules.size()) + " change(s)");
    }
}

TEST(RandomizeRun, LogsEveryStepAndCountsTheRules) {
    RandomizerFixture f;
    f.WriteFile(kBattle, "a: 0\nb: 0\n");
    Randomizer& r = f.Start();
    AddRules(r, {{"zz", "1", "2"}, {"a", "1", "3"}, {"b", "4", "4"}});
    f.random.draws = {0.5};
    f.log.Clear();
    r.RunRandomizer();
    EXPECT_EQ(f.log.Lines(), (std::vector<std::pair<std::string, int>>{
                                 {"Starting Randomizer - Updating battle_athena.conf", 3},
                                 {"> a (1~3): 2", 3},
                                 {"> b (4~4): 4 - Nothing to calc", 3},
                                 {"Randomize was succesfull, 3 change(s)", 3}}));
    EXPECT_EQ(f.random.seeds.size(), 1u);
}

// A parameter in conf/battle/ and in the conf/import/ override: the servers keep the last line read, so
// both get one drawn value; the log names each file and the value in effect. A file whose bytes would
// stay the same is not rewritten.
TEST(RandomizeRun, AParameterInSeveralFilesGetsOneValue) {
    struct Case {
        const char* title;
        const char* battle;    // conf/battle/exp.conf
        const char* override;  // conf/import/battle_conf.txt
        std::vector<double> draws;
        const char* battleAfter;
        const char* overrideAfter;
        std::vector<std::string> logged;  // after the start line, without the success line
        bool battleKept;                  // exp.conf keeps its inode
    };
    const std::string exp = "/conf/battle/exp.conf", imp = "/conf/import/battle_conf.txt";
    const std::vector<Case> cases = {
        {"both files get the one draw",
         "base_exp_rate: 100\n",
         "base_exp_rate: 500\n",
         {0.0, 0.9},
         "base_exp_rate: 1\n",
         "base_exp_rate: 1\n",
         {"> base_exp_rate (1~10): 1",
          "> base_exp_rate set in R" + exp + ", R" + imp + "; in effect: 1 (R" + imp + ")"},
         false},
        {"an override that is no whole number stays in effect",
         "base_exp_rate: 100\n",
         "base_exp_rate: fast\n",
         {0.5},
         "base_exp_rate: 6\n",
         "base_exp_rate: fast\n",
         {"> base_exp_rate (1~10): 6",
          "Randomizer Warning: base_exp_rate in R" + imp + " is not a whole number; the line was left alone",
          "> base_exp_rate set in R" + exp + "; in effect: fast (R" + imp + ")"},
         false},
        {"a file that already holds the value is not rewritten",
         "base_exp_rate: 3\n",
         "base_exp_rate: 9\n",
         {0.2},
         "base_exp_rate: 3\n",
         "base_exp_rate: 3\n",
         {"> base_exp_rate (1~10): 3",
          "> base_exp_rate set in R" + exp + ", R" + imp + "; in effect: 3 (R" + imp + ")"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        RandomizerFixture f;
        f.WriteFile(kBattle, "import: conf/battle/exp.conf\nimport: conf/import/battle_conf.txt\n");
        f.WriteFile("conf/battle/exp.conf", c.battle);
        f.WriteFile("conf/import/battle_conf.txt", c.override);
        const base::FileIdentity before = IdentityOf(f.root.File("conf/battle/exp.conf"));
        const base::FileIdentity first = IdentityOf(f.root.File(kBattle));
        Randomizer& r = f.Start();
        AddRules(r, {{"base_exp_rate", "1", "10"}});
        f.random.draws.assign(c.draws.begin(), c.draws.end());
        f.log.Clear();
        r.RunRandomizer();
        EXPECT_EQ(f.ReadFile("conf/battle/exp.conf"), c.battleAfter);
        EXPECT_EQ(f.ReadFile("conf/import/battle_conf.txt"), c.overrideAfter);
        std::vector<std::string> expected = {"Starting Randomizer - Updating battle_athena.conf"};
        for (const std::string& line : c.logged) {
            std::string text = line;
            // From past each replacement: the root's own name may hold "R/".
            for (size_t at = 0; (at = text.find("R/", at)) != std::string::npos; at += f.Root().size()) {
                text.replace(at, 1, f.Root());
            }
            expected.push_back(platform::SystemSeparators(text));  // the lines' only "/" are the paths
        }
        expected.push_back("Randomize was succesfull, 1 change(s)");
        EXPECT_EQ(f.log.Texts, expected);
        EXPECT_EQ(IdentityOf(f.root.File("conf/battle/exp.conf")) == before, c.battleKept);
        EXPECT_EQ(IdentityOf(f.root.File(kBattle)), first);  // nothing in it changed
    }
}

TEST(RandomizeRun, NothingToDoReadsNoFile) {
    RandomizerFixture f;
    f.WriteFile(kBattle, "a: 0\n");
    Randomizer& r = f.Start();
    f.log.Clear();
    std::filesystem::remove(f.root.File(kBattle));
    r.RunRandomizer();
    EXPECT_EQ(f.log.Lines(),
              (std::vector<std::pair<std::string, int>>{{"Randomizer Information: Nothing to do!", 3}}));
    EXPECT_FALSE(f.Exists(kBattle));
}

TEST(RandomizeRun, AnUnreadableFileIsReportedAndNotWritten) {
    RandomizerFixture f;
    f.WriteFile(kBattle, "a: 0\n");
    Randomizer& r = f.Start();
    AddRules(r, {{"a", "1", "3"}});
    std::filesystem::remove(f.root.File(kBattle));
    f.log.Clear();
    r.RunRandomizer();
    EXPECT_EQ(
        f.log.Lines(),
        (std::vector<std::pair<std::string, int>>{
            {"Randomizer Error: " + f.InRoot("conf/battle_athena.conf") + " file can't be loaded", 2}}));
    EXPECT_EQ(f.Tab(), 2);
    EXPECT_FALSE(f.Exists(kBattle));
}

TEST(RandomizeRun, BoundsBeyond32BitsSkipThatRuleOnly) {
    RandomizerFixture f;
    f.WriteFile(kBattle, "a: 0\nb: 0\nc: 0\n");
    Randomizer& r = f.Start();
    AddRules(r, {{"a", "1", "3000000000"}, {"b", "-2147483648", "2147483647"}, {"c", "5", "6"}});
    f.log.Clear();
    r.RunRandomizer();
    EXPECT_EQ(f.ReadFile(kBattle), "a: 0\nb: 0\nc: 5\n");
    const auto lines = f.log.Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1],
              std::make_pair(std::string("Randomizer Error: the bounds of a do not fit in 32 bits; the "
                                         "rule was skipped"),
                             2));
    EXPECT_EQ(lines[2].first,
              "Randomizer Error: the bounds of b do not fit in 32 bits; the rule was skipped");
    EXPECT_EQ(lines[3].first, "> c (5~6): 5");
}

TEST(RandomizeRun, AFailedWriteIsReportedAndNotCalledASuccess) {
    // A file of the chain that can be read but not replaced: its temporary's name would be too long.
    RandomizerFixture f;
    const std::string name = "conf/" + std::string(250, 'x') + ".conf";
    f.WriteFile(name, "Name: 0\n");
    f.WriteFile(kBattle, "import: " + name + "\nName: 0\n");
    Randomizer& r = f.Start();
    AddRules(r, {{"Name", "1", "2"}});
    f.log.Clear();
    r.RunRandomizer();
    EXPECT_EQ(f.ReadFile(kBattle), "import: " + name + "\nName: 1\n");
    EXPECT_EQ(f.ReadFile(name), "Name: 0\n");
    EXPECT_EQ(f.log.Lines().back(), std::make_pair("Can't write " + f.root.File(name) + " file.", 2));
}

TEST(RandomizeRun, TheFileKeepsItsMode) {
    if (!HasPermissionBits()) {
        GTEST_SKIP() << "files have no permission bits on this system";
    }
    RandomizerFixture f;
    f.WriteFile(kBattle, "a: 0\n");
    ASSERT_EQ(::chmod(f.root.File(kBattle).c_str(), 0640), 0);
    Randomizer& r = f.Start();
    AddRules(r, {{"a", "1", "3"}});
    r.RunRandomizer();
    struct stat info {};
    ASSERT_EQ(::stat(f.root.File(kBattle).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(RandomizeRun, OneToThreeAreEquallyLikelyEitherWayRound) {
    for (const Rule& bounds : {Rule{"p", "1", "3"}, Rule{"p", "3", "1"}}) {
        // One draw per rule: 6000 parameters, each with its rule.
        RandomizerFixture f;
        std::string text;
        std::vector<Rule> rules;
        for (int i = 0; i < 6000; ++i) {
            text += "p" + std::to_string(i) + ": 0\n";
            rules.push_back({"p" + std::to_string(i), bounds.min, bounds.max});
        }
        f.WriteFile(kBattle, text);
        StandardRandomSource source;
        Randomizer& r = f.Start(&source);
        AddRules(r, rules);
        r.RunRandomizer();
        std::map<std::string, int> counts;
        std::istringstream lines(f.ReadFile(kBattle));
        for (std::string line; std::getline(lines, line);)
            ++counts["p: " + line.substr(line.find(": ") + 2)];
        ASSERT_EQ(counts.size(), 3u);
        for (const char* value : {"p: 1", "p: 2", "p: 3"}) {
            // 2000 expected, standard deviation about 37.
            EXPECT_GT(counts[value], 1800) << value;
            EXPECT_LT(counts[value], 2200) << value;
        }
    }
}

TEST(BattleLines, OfferedValues) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a: 5", "5"},           {"a: 5 ", "5"},          {"a:\t-7", "-7"},
        {"a: 007", "7"},         {"a: 1.50", "1.5"},      {"a: +3", "3"},
        {"a: 5 // c", "<none>"}, {"a: yes", "<none>"},    {"a: 0x7FFFFFFF", "<none>"},
        {"a: 1:2", "<none>"},    {"/a: 5", "<none>"},     {"a 5", "<none>"},
        {"a:", "<none>"},        {"import: 5", "<none>"}, {" a : 5", "5"},
    };
    for (const auto& [line, value] : cases) {
        EXPECT_EQ(OfferedValue(line).value_or("<none>"), value) << line;
    }
}

}  // namespace
}  // namespace tamix::testing
