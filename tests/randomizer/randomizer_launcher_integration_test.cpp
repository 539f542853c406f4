// The randomizer in the real launcher, over copies of the stand-in server in a temporary root,
// driven through the console as an operator would.
#include <gtest/gtest.h>
#include <time.h>

#include <regex>
#include <sstream>

#include "support/battle_conf.h"
#include "support/console_launcher_root.h"
#include "support/read_file.h"

#if defined(TAMIX_LAUNCHER_BIN) && defined(TAMIX_STANDIN_BIN)

namespace tamix::testing {
namespace {

constexpr int kWaitMs = 15000;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The value of the battle file's line "name: value", -1 when missing.
long BattleValue(const std::string& file, const std::string& name) {
    for (const std::string& line : Lines(file)) {
        if (line.rfind(name + ": ", 0) == 0) {
            return std::stol(line.substr(name.size() + 2));
        }
    }
    return -1;
}

// Every line but the ruled ones is as it was, byte for byte.
void ExpectOnlyRuledLinesChanged(const std::string& before, const std::string& after,
                                 const std::string& ruled) {
    const auto a = Lines(before), b = Lines(after);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].rfind(ruled + ":", 0) != 0) {
            EXPECT_EQ(a[i], b[i]);
        }
    }
    EXPECT_EQ(after.back(), '\n');
    EXPECT_EQ(after.find('\r'), std::string::npos) << "the file keeps its LF line ends";
}

// The hour of a log line's time stamp ("2026-12-18 21:43:05: text" -> "2026-12-18 21").
std::string HourOf(const std::string& out, const std::string& text, size_t occurrence) {
    size_t at = std::string::npos;
    for (size_t n = 0; n <= occurrence; ++n) {
        at = out.find(": " + text + "\n", at == std::string::npos ? 0 : at + 1);
        if (at == std::string::npos) {
            return "";
        }
    }
    const size_t start = out.rfind('\n', at);
    return out.substr(start == std::string::npos ? 0 : start + 1, 13);
}

TEST(RandomizerInTheLauncher, AMapStartInMapStartModeRandomizesWithinTheLimits) {
    ConsoleLauncherRoot root(TAMIX_LAUNCHER_BIN, TAMIX_STANDIN_BIN);
    root.PresetSettings({{"MaxRndDay", "1"}, {"MaxRndHour", "5"}});  // one run an hour, five a day
    auto launcher = root.Start();
    ASSERT_TRUE(launcher->WaitForOut("Launcher Ready!\n", kWaitMs)) << launcher->Err();
    launcher->Write("rule base_exp_rate 200 400\n");
    ASSERT_TRUE(launcher->WaitForOut("rule base_exp_rate:200 to 400\n", kWaitMs)) << launcher->Err();

    launcher->Write("start map\n");
    ASSERT_TRUE(launcher->WaitForOut("Map Server Started [High Priority]\n", kWaitMs)) << launcher->Out();
    const std::string out = launcher->Out();
    const size_t run = out.find(": Starting Randomizer - Updating battle_athena.conf\n");
    ASSERT_NE(run, std::string::npos) << out;
    EXPECT_LT(run, out.find("Map Server Started"));  // before the server reads its configuration
    EXPECT_NE(out.find(": Randomize was succesfull, 1 change(s)\n"), std::string::npos) << out;
    const std::string file = ReadAll(root.Root() / "conf/battle_athena.conf");
    const long value = BattleValue(file, "base_exp_rate");
    EXPECT_GE(value, 200);
    EXPECT_LE(value, 400);
    EXPECT_NE(out.find(": > base_exp_rate (200~400): " + std::to_string(value) + "\n"), std::string::npos);
    ExpectOnlyRuledLinesChanged(kSmallBattleConf, file, "base_exp_rate");
    const std::string hive = ReadAll(root.Hive());
    EXPECT_NE(hive.find("\"HourRndCnt\"=\"1\"\n"), std::string::npos) << hive;
    EXPECT_NE(hive.find("\"DayRndCnt\"=\"1\"\n"), std::string::npos) << hive;

    // A second start in the same hour: the hourly limit of 1 holds the randomizer back.
    launcher->Write("stop map\n");
    ASSERT_TRUE(launcher->WaitForOut("Map Server Stopped!\n", kWaitMs)) << launcher->Out();
    // The stop lets the server save and end first; the next start follows its end.
    bool ended = false;
    for (size_t asked = 1; asked <= 100 && !ended; ++asked) {
        launcher->Write("status\n");
        ended = WaitForCount(*launcher, "Map: Stopped, pid 0", 1, 100);
    }
    ASSERT_TRUE(ended) << launcher->Out();
    launcher->Write("start map\n");
    ASSERT_TRUE(WaitForCount(*launcher, "Map Server Started [High Priority]\n", 2, kWaitMs))
        << launcher->Out();
    const std::string again = launcher->Out();
    if (HourOf(again, "Map Server Started [High Priority]", 0) !=
        HourOf(again, "Map Server Started [High Priority]", 1)) {
        GTEST_SKIP() << "the hour turned between the two starts";
    }
    EXPECT_EQ(CountOf(again, ": Starting Randomizer - Updating battle_athena.conf\n"), 1u) << again;
    EXPECT_EQ(ReadAll(root.Root() / "conf/battle_athena.conf"), file);
    launcher->Write("stop all\nclose\n");
    EXPECT_EQ(launcher->Wait(kWaitMs), std::optional<int>(0)) << launcher->Err();
}

// The calendar's minute is the launcher's own clock: entries for this minute and the next one, so
// the first tick that comes (every 15 s) finds one due whatever the second the test starts at.
TEST(RandomizerInTheLauncher, ACalendarEntryWithRestartRestartsTheRunningServers) {
    ConsoleLauncherRoot root(TAMIX_LAUNCHER_BIN, TAMIX_STANDIN_BIN);
    root.PresetSettings({{"AutoRandomize", "2"}});  // "Program"
    auto launcher = root.Start();
    ASSERT_TRUE(launcher->WaitForOut("Launcher Ready!\n", kWaitMs)) << launcher->Err();
    launcher->Write("rule job_exp_rate 150 250\nstart all\n");
    ASSERT_TRUE(launcher->WaitForOut("Map Server Started [High Priority]\n", kWaitMs)) << launcher->Out();
    const unsigned loginBefore = StatusPid(*launcher, "Login");
    const unsigned mapBefore = StatusPid(*launcher, "Map");
    ASSERT_NE(loginBefore, 0u);
    ASSERT_NE(mapBefore, 0u);
    const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int ahead = 0; ahead < 2; ++ahead) {
        const time_t when = ::time(nullptr) + 60 * ahead;
        struct tm parts {};
        ::localtime_r(&when, &parts);
        char entry[64];
        std::snprintf(entry, sizeof entry, "calendar add %s %02d:%02d yes\n", days[parts.tm_wday],
                      parts.tm_hour, parts.tm_min);
        launcher->Write(entry);
    }
    ASSERT_TRUE(WaitForCount(*launcher, "added ", 2, kWaitMs)) << launcher->Out() << launcher->Err();

    ASSERT_TRUE(launcher->WaitForOut(": Randomize: Restarting Server\n", 40000)) << launcher->Out();
    // Each comes back once its own stop is over, in whatever order they end.
    for (const char* started :
         {"Login Server Started! [Low Priority]\n", "Char Server Started [Norm Priority]\n",
          "Map Server Started [High Priority]\n"}) {
        ASSERT_TRUE(WaitForCount(*launcher, started, 2, kWaitMs)) << started << launcher->Out();
    }
    const std::string out = launcher->Out();
    const size_t run = out.find(": Randomize was succesfull, 1 change(s)\n");
    ASSERT_NE(run, std::string::npos) << out;
    EXPECT_LT(run, out.find(": Randomize: Restarting Server\n"));
    EXPECT_NE(out.find(": Restarting Server\n"), std::string::npos);
    const long value = BattleValue(ReadAll(root.Root() / "conf/battle_athena.conf"), "job_exp_rate");
    EXPECT_GE(value, 150);
    EXPECT_LE(value, 250);
    // The servers that ran are new processes now, and the old ones are gone.
    const unsigned loginAfter = StatusPid(*launcher, "Login");
    const unsigned mapAfter = StatusPid(*launcher, "Map");
    EXPECT_NE(loginAfter, 0u);
    EXPECT_NE(loginAfter, loginBefore);
    EXPECT_NE(mapAfter, mapBefore);
    EXPECT_EQ(ProcessesRunningFrom(root.Root().string()).size(), 4u);  // the launcher and three servers
    EXPECT_NE(ReadAll(root.Hive()).find("\"LastRandProcess\"=\""), std::string::npos);
    launcher->Write("stop all\nclose\n");
    EXPECT_EQ(launcher->Wait(kWaitMs), std::optional<int>(0)) << launcher->Err();
}

}  // namespace
}  // namespace tamix::testing

#endif
