#include "platform/console_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

class ConsoleTailTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tamix-tail-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Replaces earlier content and returns the same path on each call within a test. Binary mode
    // keeps carriage returns and line feeds exactly as given.
    std::string Write(const std::string& content) {
        const auto path = (dir_ / "map-server.console.log").string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::filesystem::path dir_;
};

TEST(ConsoleCaptureFile, IsBesideTheExecutable) {
    EXPECT_EQ(platform::ConsoleCaptureFile("/srv/ro/", "map-server"), "/srv/ro/map-server.console.log");
}

TEST_F(ConsoleTailTest, ShowsLinesAsATerminalWould) {
    struct Case {
        const char* content;
        std::vector<std::string> expected;
    };
    // A carriage return starts the line over and the last non-empty segment wins, so a return at
    // the very end, or one before the line feed, does not blank the line.
    const Case cases[] = {
        {"one\ntwo\nthree\n", {"one", "two", "three"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"Loading 10%\rLoading 55%\rLoading 100%\nready\n", {"Loading 100%", "ready"}},
        // The real map server redraws without a clear-line code when not on a terminal: the last
        // segment is what it means, not what an overlay would leave.
        {"abcdef\rXY\n", {"XY"}},
        {"NPCs: guild2/guild_dungeon.txt\rNPCs: tls.txt\r\n", {"NPCs: tls.txt"}},
        {"no line end", {"no line end"}},
        {"progress 1\rprogress 2\r", {"progress 2"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ReadConsoleTail(Write(c.content), 10), c.expected) << c.content;
    }
}

TEST_F(ConsoleTailTest, KeepsOnlyTheLastLines) {
    const auto path = Write("1\n2\n3\n4\n5\n");
    EXPECT_EQ(platform::ReadConsoleTail(path, 2), (std::vector<std::string>{"4", "5"}));
    EXPECT_TRUE(platform::ReadConsoleTail(path, 0).empty());
}

TEST_F(ConsoleTailTest, ReadsOnlyTheEndOfABigFileAndDropsTheCutLine) {
    std::string content(1000, 'x');
    content += "\nlast line\n";
    // The file has 1011 bytes, so the last 100 begin with 89 of the x characters. That piece is
    // not a whole line and is dropped, even though the limit of 5 lines has room for it.
    EXPECT_EQ(platform::ReadConsoleTail(Write(content), 5, 100), (std::vector<std::string>{"last line"}));
}

// A line longer than what is read shows its end: the read stays bounded whatever the line's length.
TEST_F(ConsoleTailTest, ALineLongerThanTheReadShowsItsEnd) {
    struct Case {
        std::string content;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"short\n" + std::string(1000, 'x') + "\n", {std::string(99, 'x')}},
        {"short\n" + std::string(1000, 'y'), {std::string(100, 'y')}},
        {std::string(1000, 'z') + "\nend\n", {"end"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ReadConsoleTail(Write(c.content), 5, 100), c.expected) << c.content.substr(0, 10);
    }
}

// Only the current process's output: after the last start line, and across a rotation.
TEST_F(ConsoleTailTest, CurrentOutputStartsAtTheLastStartLine) {
    const std::string start = platform::CaptureStartLine("map-server", "2024-03-15 12:00:00");
    EXPECT_TRUE(platform::IsCaptureStartLine(start));
    EXPECT_FALSE(platform::IsCaptureStartLine("map-server started"));
    // Both start lines are identical, so only position can decide: "old 2" follows a start line
    // too, yet belongs to an earlier run.
    const std::string path = Write("old 1\n" + start + "\nold 2\n" + start + "\nnew 1\nnew 2\n");
    EXPECT_EQ(platform::ReadCurrentOutput(path, 20), (std::vector<std::string>{"new 1", "new 2"}));
    EXPECT_EQ(platform::ReadCurrentOutput(path, 1), (std::vector<std::string>{"new 2"}));

    Write(start + "\n");
    EXPECT_TRUE(platform::ReadCurrentOutput(path, 20).empty());  // started, nothing printed yet

    // Rotated while the process ran: the file has no start line, the rotated one has it.
    Write("after\n");
    std::ofstream(platform::RotatedCaptureFile(path), std::ios::binary) << "older\n" << start << "\nbefore\n";
    // The two files are joined oldest first, and the line limit counts over the joined output:
    // with a limit of 1 only "after" remains.
    EXPECT_EQ(platform::ReadCurrentOutput(path, 20), (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(platform::ReadCurrentOutput(path, 1), (std::vector<std::string>{"after"}));
}

TEST_F(ConsoleTailTest, RotationKeepsOneFileAndNeverFollowsALink) {
    const std::string path = Write(std::string(100, 'x') + "\n");
    // The file holds 101 bytes, under the limit of 200 here but over the 100 used below.
    EXPECT_FALSE(platform::RotateCaptureIfFull(path, 200));
    const std::string outside = (dir_ / "outside.txt").string();
    std::ofstream(outside) << "keep";
    // The link occupies the name that rotation moves the capture to; writing through it would
    // overwrite outside.txt.
    std::filesystem::create_symlink(outside, platform::RotatedCaptureFile(path));
    ASSERT_TRUE(platform::RotateCaptureIfFull(path, 100));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_FALSE(std::filesystem::is_symlink(platform::RotatedCaptureFile(path)));
    // All 101 bytes moved, and the link itself was replaced by a regular file.
    EXPECT_EQ(std::filesystem::file_size(platform::RotatedCaptureFile(path)), 101u);
    std::ifstream in(outside);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "keep");
}

// A rotation that keeps only so much keeps the end from the start of a line, copied without reading
// the rest (a file found far past its bound at a start keeps two bounds' worth).
TEST_F(ConsoleTailTest, RotationOfAFileFarPastItsBoundKeepsItsEnd) {
    struct Case {
        size_t lines;
        std::uint64_t limit;
        size_t firstKept;
    };
    // Lines of 10 bytes: "line 0000\n".
    const Case cases[] = {
        {15, 100, 0},      // within two bounds: all
        {20, 100, 0},      // exactly two bounds
        {1000, 100, 980},  // far past: the last 20 lines
        {1000, 96, 981},   // the cut falls inside a line: from the next one
    };
    for (const auto& c : cases) {
        std::string content;
        for (size_t i = 0; i < c.lines; ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "line %04zu\n", i);
            content += line;
        }
        const std::string path = Write(content);
        std::filesystem::remove(platform::RotatedCaptureFile(path));
        ASSERT_TRUE(platform::RotateCaptureIfFull(path, c.limit, 2 * c.limit));
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
        std::ifstream in(platform::RotatedCaptureFile(path), std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), content.substr(c.firstKept * 10))
            << c.lines << " lines, bound " << c.limit;
    }
}

// A missing capture reads like an empty one, so callers need no check of their own before the
// first start.
TEST_F(ConsoleTailTest, MissingFileGivesNothing) {
    EXPECT_TRUE(platform::ReadConsoleTail((dir_ / "none.console.log").string(), 5).empty());
}

}  // namespace
