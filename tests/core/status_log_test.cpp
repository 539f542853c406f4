#include "core/status_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/check_box.h"
#include "controls/list_controls.h"
#include "controls/rich_text_box.h"
#include "support/launcher_fixture.h"
#include "support/server_names.h"
#include "support/special_files.h"

namespace tamix {
namespace {

std::string Lines(int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) {
        out += "L" + std::to_string(i) + "\r\n";
    }
    return out;
}

const std::string kHead = "h1\r\nh2\r\nh3\r\nh4\r\nh5\r\nh6\r\n";

TEST(TrimLogBoxTest, RemovesCountPlusOneLinesBehindTheHead) {
    struct Case {
        std::string name, rtf;
        int count;
        std::string expected;
        int removed;
    } cases[] = {
        {"three lines go", kHead + Lines(1, 5) + "}", 2, kHead + Lines(4, 5) + "}", 3},
        {"count 0 removes one", kHead + Lines(1, 2) + "}", 0, kHead + Lines(2, 2) + "}", 1},
        {"stops when no line is left", kHead + Lines(1, 2) + "}", 2, kHead + "}", 2},
        {"nothing behind the head", kHead + "}", 2, kHead + "}", 0},
        {"open last line stays", kHead + "L1\r\nopen}", 2, kHead + "open}", 1},
        {"short header is left alone", "h1\r\nh2\r\nL1\r\nL2\r\n}", 2, "h1\r\nh2\r\nL1\r\nL2\r\n}", 0},
    };
    for (Case& c : cases) {
        EXPECT_EQ(TrimLogBox(c.rtf, c.count), c.removed) << c.name;
        EXPECT_EQ(c.rtf, c.expected) << c.name;
    }
}

TEST(StatusLogTest, DateStampAndTextsFollowTheClock) {
    platform::LocalTime t{2024, 1, 2, 3, 4, 5, 2};
    EXPECT_EQ(DateTimeText(t), "2024-01-02 03:04:05");
    EXPECT_DOUBLE_EQ(DateStampOf(t), 20240102030405.0);
}

TEST(StatusLogTest, KindsOutsideTheTableDrawLikeExtra) {
    EXPECT_EQ(LogKindColor(Info), (controls::Color{0, 128, 0}));
    EXPECT_EQ(LogKindColor(Warning), (controls::Color{255, 128, 0}));
    EXPECT_EQ(LogKindColor(Error), (controls::Color{255, 0, 0}));
    EXPECT_EQ(LogKindColor(Extra), (controls::Color{0, 0, 192}));
    EXPECT_EQ(LogKindColor(7), (controls::Color{0, 0, 192}));
    EXPECT_EQ(LogKindColor(-1), (controls::Color{0, 0, 192}));
}

class StatusLogBoxTest : public ::testing::Test {
  protected:
    StatusLogBoxTest() { fixture_.Make(); }
    controls::RichTextBox& Box() { return fixture_.Get<controls::RichTextBox>("RTLog"); }
    StatusLog& Log() { return fixture_.principal().log(); }
    testing::LauncherFixture fixture_;
};

TEST_F(StatusLogBoxTest, AnEntryIsANavyTimeStampAndAColouredMessage) {
    Log().AddLogEntry("Launcher Ready!", Warning);
    const auto runs = Box().Runs();
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "2024-03-15 12:00:00: ");
    EXPECT_EQ(runs[0].color, kTimeStampColor);
    EXPECT_EQ(runs[1].text, "Launcher Ready!\r\n");
    EXPECT_EQ(runs[1].color, (controls::Color{255, 128, 0}));
}

TEST_F(StatusLogBoxTest, EmptyMessageStillGivesTheTimeStamp) {
    Log().AddLogEntry("", Info);
    EXPECT_EQ(fixture_.LogLines().back(), "2024-03-15 12:00:00: ");
    EXPECT_EQ(Box().Text(), "2024-03-15 12:00:00: \r\n");
}

TEST_F(StatusLogBoxTest, BoxStaysBoundedAndKeepsItsHeader) {
    size_t longest = 0;
    for (int i = 0; i < 2000; ++i) {
        Log().AddLogEntry("entry number " + std::to_string(i) + " with some words to fill the line", i % 4);
        longest = std::max(longest, Box().RtfLength());
    }
    EXPECT_LE(longest, kLogBoxLimit + 200);  // one entry over the limit at most
    const std::string& rtf = Box().TextRTF();
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(rtf.find("\r\n\\pard\\f0\\fs17\r\n"), std::string::npos);
    EXPECT_NE(Box().Text().find("entry number 1999 "), std::string::npos);
    EXPECT_EQ(Box().Text().find("entry number 0 "), std::string::npos);
}

// The limit is checked before each entry: exactly 25,000 characters stay, 25,001 are trimmed.
TEST_F(StatusLogBoxTest, TrimsOnlyAboveTheLimit) {
    for (int i = 0; i < 300; ++i) {
        Log().AddLogEntry("x", Info);
    }
    for (const size_t target : {kLogBoxLimit, kLogBoxLimit + 1}) {
        // Pad the newest line so the RTF text has exactly the target length.
        std::string rtf = Box().TextRTF();
        const size_t close = rtf.rfind("\\par\r\n");
        ASSERT_NE(close, std::string::npos);
        ASSERT_LT(rtf.size(), target);
        rtf.insert(close, std::string(target - rtf.size(), 'p'));
        Box().TextRTF(rtf);
        ASSERT_EQ(Box().RtfLength(), target);
        const size_t paragraphsBefore = Box().Paragraphs().size();
        Log().AddLogEntry("next", Info);
        const size_t dropped = paragraphsBefore + 1 - Box().Paragraphs().size();
        EXPECT_EQ(dropped, target > kLogBoxLimit ? 3u : 0u) << target;
        // Back under the limit for the next round.
        while (Box().RtfLength() > kLogBoxLimit - 2000) {
            std::string shorter = Box().TextRTF();
            TrimLogBox(shorter, 20);
            Box().TextRTF(shorter);
        }
    }
}

TEST_F(StatusLogBoxTest, AHeaderWithoutLinesBehindItStillTakesTheEntry) {
    std::string rtf = Box().TextRTF();
    Log().AddLogEntry(std::string(30000, 'z'), Info);  // one line longer than the limit
    ASSERT_GT(Box().RtfLength(), kLogBoxLimit);
    Log().AddLogEntry("after", Info);
    Log().AddLogEntry("again", Info);
    EXPECT_NE(Box().Text().find("again"), std::string::npos);
}

class LogFileTest : public ::testing::Test {
  protected:
    void Start(const std::string& writeLog, const std::string& writeMode) {
        fixture_.SetSetting("WriteLog", writeLog);
        fixture_.SetSetting("WriteMode", writeMode);
        fixture_.Load();
    }
    std::string File(const std::string& day = "20240315") { return fixture_.ReadFile(day + ".log"); }
    testing::LauncherFixture fixture_;
};

// An entry reaches the file when its kind is not below the level's index.
TEST_F(LogFileTest, LevelPassesKindsAtOrAboveItsIndex) {
    struct Case {
        const char* mode;
        std::vector<int> written;
    } cases[] = {
        {"0", {0, 1, 2, 3, 7}},
        {"1", {1, 2, 3, 7}},
        {"2", {2, 3, 7}},
        {"3", {3, 7}},
    };
    for (const Case& c : cases) {
        testing::LauncherFixture fixture;
        fixture.SetSetting("WriteLog", "1");
        fixture.SetSetting("WriteMode", c.mode);
        fixture.Make();
        fixture.principal().Form().Get<controls::CheckBox>("WLog").Value(1);
        fixture.principal().Form().Get<controls::ComboBox>("LogH").ListIndex(std::stoi(c.mode));
        std::string expected;
        for (int kind : {0, 1, 2, 3, 7}) {
            fixture.principal().AddLogEntry("kind " + std::to_string(kind), kind);
            if (std::find(c.written.begin(), c.written.end(), kind) != c.written.end()) {
                expected += testing::TextLine("2024-03-15 12:00:00: kind " + std::to_string(kind));
            }
        }
        EXPECT_EQ(fixture.ReadFile("20240315.log"), expected) << "mode " << c.mode;
    }
}

TEST_F(LogFileTest, StartUpLinesGoToTheFileWhenTheLogIsOn) {
    Start("1", "0");
    const std::string file = File();
    EXPECT_NE(file.find(testing::TextLine(": Tamix Launcher v.1.2.3")), std::string::npos);
    EXPECT_NE(file.find(testing::TextLine(": Launcher Ready!")), std::string::npos);
}

TEST_F(LogFileTest, UncheckedLogWritesNoFile) {
    Start("0", "0");
    fixture_.principal().AddLogEntry("an error", Error);
    EXPECT_EQ(File(), "");
}

TEST_F(LogFileTest, EntriesAcrossMidnightGoToTwoFiles) {
    fixture_.clock.SetNow(2024, 12, 31, 23, 59, 59);
    Start("1", "3");
    fixture_.principal().AddLogEntry("before", Extra);
    fixture_.Advance(1000);
    fixture_.principal().AddLogEntry("after", Extra);
    EXPECT_EQ(File("20241231"), testing::TextLine("2024-12-31 23:59:59: before"));
    EXPECT_EQ(File("20250101"), testing::TextLine("2025-01-01 00:00:00: after"));
}

TEST_F(LogFileTest, UnwritableFolderLosesOnlyTheFileLine) {
    fixture_.WriteFile("20240315.log/blocker", "");  // a folder where the file should be
    Start("1", "0");
    fixture_.principal().AddLogEntry("still shown", Error);
    EXPECT_EQ(fixture_.LogTexts().back(), "still shown");
}

// A game account may plant a link (or a FIFO) where the day's file goes: the launcher, perhaps run
// as root, must not write through it, nor wait on it, and says so once.
TEST_F(LogFileTest, APlantedLinkOrFifoIsNotWrittenAndSaidOnce) {
    struct Case {
        const char* what;
        // False where the system cannot make it: the case is passed over.
        std::function<bool(const std::string&)> plant;
        const char* reason;
    };
    const std::string victim = fixture_.Root() + "-victim";
    const Case cases[] = {
        {"link", [&](const std::string& p) { return testing::MakeSymlink(victim, p); },
         "it is a symbolic link"},
        {"fifo", [](const std::string& p) { return testing::MakeFifo(p); }, "it is not a regular file"},
    };
    for (const auto& c : cases) {
        testing::LauncherFixture fixture;
        std::ofstream(victim) << "secret\n";
        const std::string day = fixture.InRoot("20240315.log");
        if (!c.plant(day)) {
            std::filesystem::remove(victim);
            continue;
        }
        fixture.SetSetting("WriteLog", "1");
        fixture.SetSetting("WriteMode", "0");
        fixture.Load();
        fixture.principal().AddLogEntry("one more", Error);
        const std::string line = "The log file " + day + " is not written: " + c.reason;
        const auto& texts = fixture.LogTexts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), line), 1) << c.what;
        const auto at = std::find(texts.begin(), texts.end(), line);
        ASSERT_NE(at, texts.end()) << c.what;
        EXPECT_EQ(fixture.LogKinds()[static_cast<size_t>(at - texts.begin())], Error) << c.what;
        EXPECT_EQ(fixture.LogTexts().back(), "one more") << c.what;
        std::ifstream in(victim);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "secret\n") << c.what;
        std::filesystem::remove(victim);
    }
}

// A full disk fails entry after entry until space comes back: each entry is in the file whole or not
// at all, and the streak is said at its start and at its end, not once per lost line.
TEST_F(LogFileTest, AFullDiskIsSaidOnceAndItsEndOnceMore) {
    Start("1", "0");
    bool full = false;
    fixture_.principal().log().UseLogFileWriter([&](const std::string& path, std::string_view data) {
        if (full) {
            return platform::FileOutcome{.Ok = false, .Refused = false, .Reason = "No space left on device"};
        }
        return platform::AppendToFile(path, data);
    });
    const std::string before = File();
    const size_t logged = fixture_.LogTexts().size();
    std::string expected = before;
    for (int i = 1; i <= 32; ++i) {
        full = i >= 12 && i <= 22;
        const std::string text = "entry " + std::to_string(i);
        fixture_.principal().AddLogEntry(text, Info);
        if (!full) {
            expected += testing::TextLine("2024-03-15 12:00:00: " + text);
        }
        if (i == 23) {
            expected += testing::TextLine("2024-03-15 12:00:00: The log file " +
                                          fixture_.InRoot("20240315.log") + " is written again");
        }
    }
    EXPECT_EQ(File(), expected);
    const std::string path = fixture_.InRoot("20240315.log");
    const std::string failed = "Could not write the log file " + path + ": No space left on device";
    const std::string again = "The log file " + path + " is written again";
    std::vector<std::string> texts(fixture_.LogTexts().begin() + static_cast<std::ptrdiff_t>(logged),
                                   fixture_.LogTexts().end());
    ASSERT_EQ(texts.size(), 34u);
    EXPECT_EQ(texts[11], "entry 12");
    EXPECT_EQ(texts[12], failed);
    EXPECT_EQ(fixture_.LogKinds()[logged + 12], Error);
    EXPECT_EQ(texts[22], "entry 22");
    EXPECT_EQ(texts[23], "entry 23");
    EXPECT_EQ(texts[24], again);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), failed), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), again), 1);
    EXPECT_EQ(texts.back(), "entry 32");
}

}  // namespace
}  // namespace tamix
