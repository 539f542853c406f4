#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "base/system_files.h"
#include "randomizer/randomizer_fixture.h"
#include "support/special_files.h"

namespace tamix::testing {
namespace {

namespace fs = std::filesystem;

// A battle configuration as eAthena-family roots ship it: conf/battle_athena.conf holds only
// import lines; the settings are in conf/battle/*.conf (LF, one file without a final line end,
// trailing blanks, hex values) and the operator's own values in conf/import/battle_conf.txt.
const fs::path kFixture = BuildPath(TAMIX_SOURCE_DIR) / "tests/randomizer/fixtures/battle-root";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string NameOf(const std::string& line) {
    return line.substr(0, line.find(':'));
}

// Which file is at path: a rewrite by rename gives it a new one.
base::FileIdentity Inode(const fs::path& path) {
    base::FileInfo info;
    base::PathInfo(base::TextOf(path), base::Links::Follow, info);
    return info.Identity;
}

class RealBattleRoot : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::copy(kFixture, f.root.Path(), fs::copy_options::recursive);
        for (const auto& entry : fs::recursive_directory_iterator(f.root.Path())) {
            if (entry.is_regular_file()) {
                const std::string relative = fs::relative(entry.path(), f.root.Path()).generic_string();
                before[relative] = f.ReadFile(relative);
                inodes[relative] = Inode(entry.path());
            }
        }
    }
    RandomizerFixture f;
    std::map<std::string, std::string> before;
    std::map<std::string, base::FileIdentity> inodes;
};

TEST_F(RealBattleRoot, OffersTheParametersOfTheWholeChain) {
    f.Start();
    const auto& items = f.Get<controls::ComboBox>("cmdParam").Items();
    EXPECT_GT(items.size(), 200u);
    EXPECT_EQ(items.front(), "enable_critical");  // battle.conf, the first import
    EXPECT_EQ(std::count(items.begin(), items.end(), "base_exp_rate"), 1);
    EXPECT_EQ(std::count(items.begin(), items.end(), "party_share_type"), 0);  // 0x7FFFFFFF
    EXPECT_EQ(std::count(items.begin(), items.end(), "warp_point_debug"), 0);  // no
    EXPECT_EQ(items.back(), "sc_def_type");  // the last line of status.conf, without a line end
    // The value shown is the one the server ends up with: conf/import/ overrides conf/battle/.
    f.Get<controls::ComboBox>("cmdParam")
        .ListIndex(f.Get<controls::ComboBox>("cmdParam").FindItem("base_exp_rate"));
    EXPECT_EQ(f.Get<controls::TextBox>("rIni").Text(), "300");
}

TEST_F(RealBattleRoot, ARunChangesOnlyTheRuledLines) {
    Randomizer& r = f.Start();
    std::string answer;
    const std::set<std::string> ruled = {"base_exp_rate", "max_hair_style", "sc_def_type", "emergency_call",
                                         "pet_catch_rate"};
    for (const char* command :
         {"rule base_exp_rate 200 400", "rule max_hair_style 10 20", "rule sc_def_type 0 1",
          "rule emergency_call 1 5", "rule pet_catch_rate 50 150"}) {
        ASSERT_TRUE(r.ConsoleCommand(command, answer));
        ASSERT_EQ(answer.rfind("rule ", 0), 0u) << answer;
    }
    f.random.fallback = 0.999;
    ASSERT_TRUE(r.ConsoleCommand("randomize", answer));
    // base_exp_rate stands twice (exp.conf, battle_conf.txt), emergency_call twice (guild, skill).
    EXPECT_EQ(answer, "randomized: 7 line(s) changed in 7 file(s) written");

    for (const auto& [relative, old] : before) {
        SCOPED_TRACE(relative);
        const std::string now = f.ReadFile(relative);
        if (relative.find("conf/") != 0) {
            continue;
        }
        const std::vector<std::string> oldLines = Lines(old), newLines = Lines(now);
        ASSERT_EQ(oldLines.size(), newLines.size());
        bool changed = false;
        for (size_t i = 0; i < oldLines.size(); ++i) {
            if (ruled.count(NameOf(oldLines[i])) != 0) {
                EXPECT_EQ(NameOf(newLines[i]), NameOf(oldLines[i]));
                EXPECT_NE(newLines[i], oldLines[i]);
                changed = true;
            } else {
                EXPECT_EQ(newLines[i], oldLines[i]);
            }
        }
        // Line ends and the missing final one stay as they were.
        EXPECT_EQ(std::count(now.begin(), now.end(), '\n'), std::count(old.begin(), old.end(), '\n'));
        EXPECT_EQ(now.back() == '\n', old.back() == '\n');
        EXPECT_EQ(now.find('\r'), std::string::npos);
        // A file without ruled lines is not rewritten, the first one neither.
        if (!changed) {
            EXPECT_EQ(Inode(f.root.File(relative)), inodes[relative]);
            EXPECT_EQ(now, old);
        }
    }
    EXPECT_NE(f.ReadFile("conf/battle/exp.conf").find("\nbase_exp_rate: 400\n"), std::string::npos);
    EXPECT_NE(f.ReadFile("conf/import/battle_conf.txt").find("\nbase_exp_rate: 400\n"), std::string::npos);
    const std::string status = f.ReadFile("conf/battle/status.conf");
    EXPECT_EQ(status.substr(status.size() - 15), "\nsc_def_type: 1");
    // No temporary file is left behind.
    for (const auto& entry : fs::recursive_directory_iterator(f.root.Path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST_F(RealBattleRoot, ALinkedBattleFolderStaysALink) {
    // Several roots often share one conf/battle folder through a link. Inside the root it is followed.
    fs::rename(f.root.Path() / "conf/battle", f.root.Path() / "conf/battle-shared");
    if (!MakeSymlink("battle-shared", f.root.File("conf/battle"))) {
        GTEST_SKIP() << "this process cannot make symbolic links here";
    }
    const fs::path shared = f.root.Path() / "conf/battle-shared";
    fs::rename(shared / "exp.conf", shared / "real-exp.conf");
    ASSERT_TRUE(MakeSymlink((shared / "real-exp.conf").string(), (shared / "exp.conf").string()));
    Randomizer& r = f.Start();
    std::string answer;
    ASSERT_TRUE(r.ConsoleCommand("rule job_exp_rate 1 2", answer));
    ASSERT_TRUE(r.ConsoleCommand("randomize", answer));
    EXPECT_TRUE(fs::is_symlink(f.root.Path() / "conf/battle"));
    EXPECT_TRUE(fs::is_symlink(shared / "exp.conf"));
    EXPECT_NE(TempFolder::Read((shared / "real-exp.conf").string()).find("\njob_exp_rate: 1\n"),
              std::string::npos);
}

TEST_F(RealBattleRoot, ABattleFolderLinkedOutOfTheRootIsReadButNotRewritten) {
    // A folder shared by several roots lies outside this one: a run never writes there.
    TempFolder shared;
    if (!MakeSymlink(shared.Path().string(), f.root.File("probe-link"))) {
        GTEST_SKIP() << "this process cannot make symbolic links here";
    }
    fs::remove(f.root.File("probe-link"));
    fs::copy(f.root.Path() / "conf/battle", shared.Path(), fs::copy_options::recursive);
    fs::remove_all(f.root.Path() / "conf/battle");
    ASSERT_TRUE(MakeSymlink(shared.Path().string(), f.root.File("conf/battle")));
    fs::remove(shared.Path() / "exp.conf");
    fs::copy_file(kFixture / "conf/battle/exp.conf", shared.Path() / "real-exp.conf");
    ASSERT_TRUE(
        MakeSymlink((shared.Path() / "real-exp.conf").string(), (shared.Path() / "exp.conf").string()));
    Randomizer& r = f.Start();
    std::string answer;
    ASSERT_TRUE(r.ConsoleCommand("rule job_exp_rate 1 2", answer));
    ASSERT_TRUE(r.ConsoleCommand("randomize", answer));
    EXPECT_TRUE(fs::is_symlink(shared.Path() / "exp.conf"));
    EXPECT_EQ(TempFolder::Read((shared.Path() / "real-exp.conf").string()),
              TempFolder::Read((kFixture / "conf/battle/exp.conf").string()));
    EXPECT_NE(
        std::find(f.log.Texts.begin(), f.log.Texts.end(),
                  "Randomizer Warning: " + f.Root() +
                      "/conf/battle/exp.conf was left alone: it is a "
                      "symbolic link that leads outside the server root; it is read but never rewritten"),
        f.log.Texts.end());
}

}  // namespace
}  // namespace tamix::testing
