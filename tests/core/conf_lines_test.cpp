#include "core/conf_lines.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "support/fake_event_log.h"

namespace tamix {
namespace {

TEST(ConfLinesTest, SplitsAtLfAndCrLf) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(SplitConfLines("a\r\nb\nc"), (V{"a", "b", "c"}));
    EXPECT_EQ(SplitConfLines("a\n\nb\n"), (V{"a", "", "b"}));
    EXPECT_EQ(SplitConfLines(""), V{});
    // A bare CR does not end a line.
    EXPECT_EQ(SplitConfLines("a\rb\r\n"), (V{"a\rb"}));
}

// The configuration line rule: the key at the first column, exact case; the rest of the line is the
// value.
TEST(ConfLinesTest, MatchesOnlyTheExactKeyAtTheStartOfALine) {
    struct Case {
        const char* line;
        bool matches;
        const char* value;
    } cases[] = {
        {"login_port:6900", true, "6900"}, {"login_port: 6900", true, " 6900"},
        {"  login_port: 6900", false, ""}, {"//login_port: 6900", false, ""},
        {"Login_Port: 6900", false, ""},   {"login_port 6900", false, ""},
        {"login_port:", true, ""},
    };
    for (const Case& c : cases) {
        bool found = false;
        std::string value;
        ScanConfLines(c.line, {"login_port:"}, [&](size_t, std::string_view v, int) {
            found = true;
            value = v;
        });
        EXPECT_EQ(found, c.matches) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
}

TEST(ConfLinesTest, EveryLineIsTestedAgainstEveryKeyInOrder) {
    std::vector<std::string> seen;
    ScanConfLines("b: 1\r\na: 2\nb: 3\n", {"a:", "b:"}, [&](size_t key, std::string_view v, int line) {
        seen.push_back(std::to_string(key) + "@" + std::to_string(line) + "=" + std::string(v));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"1@1= 1", "0@2= 2", "1@3= 3"}));
}

class ReadTextFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("tamix-read-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string Write(const std::string& name, const std::string& content) {
        const auto path = folder_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    std::filesystem::path folder_;
    testing::FakeEventLog events_;
};

TEST_F(ReadTextFileTest, ReadsTheWholeFileAsBytes) {
    std::string text;
    ASSERT_TRUE(ReadTextFile(Write("a.conf", "x\r\ny\xE9\n"), text, &events_));
    EXPECT_EQ(text, "x\r\ny\xE9\n");
    EXPECT_TRUE(events_.Lines.empty());
}

TEST_F(ReadTextFileTest, MissingFileFailsQuietly) {
    std::string text = "untouched";
    EXPECT_FALSE(ReadTextFile((folder_ / "none.conf").string(), text, &events_));
    EXPECT_EQ(text, "untouched");
    EXPECT_TRUE(events_.Lines.empty());
}

TEST_F(ReadTextFileTest, EmptyFileFailsWithAnEventLogLine) {
    std::string text = "untouched";
    EXPECT_FALSE(ReadTextFile(Write("empty.conf", ""), text, &events_));
    EXPECT_EQ(text, "untouched");
    ASSERT_EQ(events_.Lines.size(), 1u);
    EXPECT_EQ(events_.Lines[0].rfind("Error: ", 0), 0u);
}

TEST_F(ReadTextFileTest, UnreadableFileFailsWithAnEventLogLine) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    const std::string path = Write("secret.conf", "x");
    std::filesystem::permissions(path, std::filesystem::perms::none);
    std::string text;
    EXPECT_FALSE(ReadTextFile(path, text, &events_));
    EXPECT_EQ(events_.Lines.size(), 1u);
}

}  // namespace
}  // namespace tamix
