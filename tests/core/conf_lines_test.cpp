#include "core/conf_lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/fake_event_log.h"
#include "support/special_files.h"

namespace tamix {
namespace {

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
    if (!testing::ModeBitsKeepReadersOut()) {
        GTEST_SKIP() << "a file without read permission is still readable here (root, or Windows)";
    }
    const std::string path = Write("secret.conf", "x");
    std::filesystem::permissions(path, std::filesystem::perms::none);
    std::string text;
    EXPECT_FALSE(ReadTextFile(path, text, &events_));
    EXPECT_EQ(events_.Lines.size(), 1u);
}

}  // namespace
}  // namespace tamix
