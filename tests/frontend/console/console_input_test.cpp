/*
 * Feeds ConsoleInput chunks of bytes as reads would deliver them and checks the lines that come
 * out. Feed takes the bytes, Next hands out finished lines one by one, and End releases a last
 * line that has no line end. Lines over the limit are cut and counted.
 */
#include "frontend/console/console_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamix {
namespace {

// Takes lines until Next reports that none is complete.
std::vector<std::string> Lines(ConsoleInput& input) {
    std::vector<std::string> lines;
    for (std::string line; input.Next(line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(ConsoleInputTest, SplitsLinesHoweverTheBytesArrive) {
    struct Case {
        std::vector<std::string> reads;
        bool end;
        std::vector<std::string> lines;
    } cases[] = {
        {{"status\n"}, false, {"status"}},
        {{"sta", "tus\nhe", "lp\n"}, false, {"status", "help"}},
        {{"set TTO(2) 60\r\n\n"}, false, {"set TTO(2) 60", ""}},
        {{"close"}, false, {}},
        {{"close"}, true, {"close"}},
        {{"a\n", ""}, true, {"a"}},
    };
    for (const Case& c : cases) {
        ConsoleInput input;
        for (const std::string& read : c.reads) {
            input.Feed(read);
        }
        // Without End an unfinished "close" is held back, as more of it could still arrive; with
        // End it counts as a line.
        if (c.end) {
            input.End();
        }
        EXPECT_EQ(Lines(input), c.lines) << c.reads.front();
    }
}

// A huge line keeps its first 64 KiB; the rest up to its end is skipped and the next line is whole.
TEST(ConsoleInputTest, AHugeLineIsCutOnce) {
    ConsoleInput input;
    const std::string chunk(4096, 'x');
    input.Feed("set SName ");
    for (int i = 0; i < 1000; ++i) {  // 4 MB without a line end
        input.Feed(chunk);
    }
    EXPECT_TRUE(input.Empty());
    input.Feed(chunk + "\nstatus\n");
    const std::vector<std::string> lines = Lines(input);
    ASSERT_EQ(lines.size(), 2u);
    // The ten bytes of "set SName " count towards the limit, so 65,526 of the x's are kept.
    EXPECT_EQ(lines[0].size(), ConsoleInput::kMaxLine);
    EXPECT_EQ(lines[0].substr(0, 11), "set SName x");
    EXPECT_EQ(lines[1], "status");
    EXPECT_EQ(input.TakeCutLines(), 1u);
    // Taking the count also resets it.
    EXPECT_EQ(input.TakeCutLines(), 0u);

    ConsoleInput exact;  // exactly the limit is not cut
    exact.Feed(std::string(ConsoleInput::kMaxLine, 'y') + "\n");
    EXPECT_EQ(Lines(exact).at(0).size(), ConsoleInput::kMaxLine);
    EXPECT_EQ(exact.TakeCutLines(), 0u);
}

}  // namespace
}  // namespace tamix
