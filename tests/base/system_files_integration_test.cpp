#include "base/system_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "support/test_system.h"

namespace fs = std::filesystem;

namespace {

class SystemFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TempFolder::Write(File("file"), "content");
        fifo_ = test_system::MakeFifo(File("fifo"));
        fs::create_directory(temp_.Path() / "folder");
        link_ = test_system::MakeSymlink(File("file"), temp_.Path() / "link");
    }
    std::string File(const std::string& name) const { return temp_.File(name); }

    TempFolder temp_;
    bool fifo_ = false;
    bool link_ = false;
};

// What a regular-only open does with each kind of thing at the path; none of them waits.
TEST_F(SystemFilesTest, ARegularOnlyOpenTakesNothingButARegularFile) {
    struct Case {
        const char* name;
        base::OpenMode mode;
        bool followLinks;
        int error;
    };
    const std::vector<Case> cases = {
        {"file", base::OpenMode::Read, false, 0},
        {"file", base::OpenMode::Append, false, 0},
        {"link", base::OpenMode::Read, true, 0},
        {"link", base::OpenMode::Read, false, ELOOP},
        {"fifo", base::OpenMode::Read, true, base::kNotRegular},
        {"fifo", base::OpenMode::Append, true, ENXIO},  // no reader: refused rather than waited for
        {"folder", base::OpenMode::Read, true, base::kNotRegular},
        {"missing", base::OpenMode::Read, true, ENOENT},
        {"null device", base::OpenMode::Read, true, base::kNotRegular},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        if ((name == "fifo" && !fifo_) || (name == "link" && !link_)) {
            continue;  // not on this system
        }
        const std::string path = name == "null device" ? test_system::NullDevice() : File(c.name);
        int error = 12345;
        const base::File file =
            base::OpenFile(path, {.Mode = c.mode, .FollowLinks = c.followLinks, .RegularOnly = true}, error);
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(file.IsOpen(), c.error == 0) << c.name;
        if (file.IsOpen()) {
            char buffer[16];
            int readError = 0;
            if (c.mode == base::OpenMode::Read) {
                EXPECT_EQ(base::ReadSome(file, buffer, sizeof buffer, readError), 7) << c.name;
            }
        }
    }
    EXPECT_EQ(TempFolder::Read(File("file")), "content");
}

TEST_F(SystemFilesTest, EveryNameOfAFileHasItsIdentity) {
    fs::create_hard_link(File("file"), temp_.Path() / "hard");
    TempFolder::Write(File("other"), "content");
    auto identity = [&](const std::string& name) {
        base::FileInfo info;
        EXPECT_EQ(base::PathInfo(File(name), base::Links::Follow, info), 0) << name;
        return info.Identity;
    };
    EXPECT_TRUE(identity("file").Known());
    EXPECT_EQ(identity("hard"), identity("file"));
    EXPECT_NE(identity("other"), identity("file"));
    if (link_) {
        EXPECT_EQ(identity("link"), identity("file"));
        base::FileInfo link;
        ASSERT_EQ(base::PathInfo(File("link"), base::Links::NotFollowed, link), 0);
        EXPECT_EQ(link.Type, base::FileType::Link);
    }
    int error = 0;
    const base::File opened = base::OpenFile(File("hard"), {}, error);
    base::FileInfo info;
    ASSERT_EQ(base::OpenedInfo(opened, info), 0);
    EXPECT_EQ(info.Identity, identity("file"));
    EXPECT_EQ(info.Type, base::FileType::Regular);
    EXPECT_EQ(info.Size, 7u);
}

TEST_F(SystemFilesTest, ALockKeepsOutOthersUntilItsFileCloses) {
    int error = 0;
    base::File first = base::OpenFile(File("file"), {}, error);
    const base::File second = base::OpenFile(File("file"), {}, error);
    ASSERT_TRUE(first.IsOpen() && second.IsOpen());
    EXPECT_TRUE(base::TryLock(first));
    EXPECT_FALSE(base::TryLock(second));
    EXPECT_EQ(first.Close(), 0);
    EXPECT_TRUE(base::TryLock(second));
}

TEST_F(SystemFilesTest, ARenameReplacesOnlyWhenAsked) {
    TempFolder::Write(File("new"), "new");
    EXPECT_EQ(base::RenameFile(File("new"), File("file"), false), EEXIST);
    EXPECT_EQ(TempFolder::Read(File("file")), "content");
    EXPECT_EQ(base::RenameFile(File("new"), File("fresh"), false), 0);
    EXPECT_EQ(TempFolder::Read(File("fresh")), "new");
    EXPECT_FALSE(fs::exists(File("new")));
    EXPECT_EQ(base::RenameFile(File("fresh"), File("file"), true), 0);
    EXPECT_EQ(TempFolder::Read(File("file")), "new");
}

TEST_F(SystemFilesTest, NewFilesAndFoldersTakeTheUsersMask) {
    if (!test_system::HasUmask()) {
        GTEST_SKIP() << test_system::kNoUmask;
    }
    const unsigned saved = test_system::SetUmask(027);
    const unsigned defaultMode = base::DefaultFileMode();
    int error = 0;
    const base::File created = base::CreateNewFile(File("created"), 0666, error);
    const int again = base::CreateNewFile(File("created"), 0666, error).IsOpen() ? 0 : error;
    const int made = base::MakeFolder(File("made"), 0777);
    test_system::SetUmask(saved);
    EXPECT_EQ(defaultMode, 0640u);
    ASSERT_TRUE(created.IsOpen());
    EXPECT_EQ(again, EEXIST);
    EXPECT_EQ(made, 0);
    base::FileInfo info;
    ASSERT_EQ(base::OpenedInfo(created, info), 0);
    EXPECT_EQ(info.Mode, 0640u);
    ASSERT_EQ(base::PathInfo(File("made"), base::Links::Follow, info), 0);
    EXPECT_EQ(info.Type, base::FileType::Folder);
    EXPECT_EQ(info.Mode, 0750u);
}

// What the upgrade takes as a new build: the start of a program this system runs.
TEST(ProgramHeaderTest, OnlyAProgramOfThisSystemIsAProgram) {
    struct Case {
        std::string_view head;
        bool program;
    };
    const std::string_view elf(
        "\x7f"
        "ELF",
        4);
    const Case elfOrScript[] = {
        {elf, true},
        {"#!/bin/sh", true},
        {"#!", true},
        {std::string_view("\0\0\0\0", 4), false},
        {"", false},
        {"MZ\x90\0", false},
        {"\x7f"
         "EL",
         false},
        {"# !", false},
    };
    // A Windows executable starts with its DOS header; a script is no program there.
    const Case dosHeader[] = {
        {std::string_view("MZ\x90\0", 4), true},
        {"MZ", true},
        {elf, false},
        {"#!/bin/sh", false},
        {"M", false},
        {"ZM", false},
        {"", false},
    };
    for (const Case& c :
         test_system::kWindows ? std::span<const Case>(dosHeader) : std::span<const Case>(elfOrScript)) {
        EXPECT_EQ(base::IsProgramHeader(c.head), c.program) << ::testing::PrintToString(std::string(c.head));
    }
}

}  // namespace
