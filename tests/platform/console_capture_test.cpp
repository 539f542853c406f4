#include "platform/console_capture.h"

#include <gtest/gtest.h>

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
    const Case cases[] = {
        {"one\ntwo\nthree\n", {"one", "two", "three"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"Loading 10%\rLoading 55%\rLoading 100%\nready\n", {"Loading 100%", "ready"}},
        {"abcdef\rXY\n", {"XYcdef"}},  // a shorter redraw leaves the rest visible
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
    EXPECT_EQ(platform::ReadConsoleTail(Write(content), 5, 100), (std::vector<std::string>{"last line"}));
}

TEST_F(ConsoleTailTest, MissingFileGivesNothing) {
    EXPECT_TRUE(platform::ReadConsoleTail((dir_ / "none.console.log").string(), 5).empty());
}

}  // namespace
