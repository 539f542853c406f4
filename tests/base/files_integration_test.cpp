#include "base/files.h"

#include "support/temp_folder.h"
#include "support/test_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ReplaceFileTest : public ::testing::Test {
  protected:
    std::string File(const std::string& name) const { return temp_.File(name); }
    static std::string Read(const std::string& file) { return TempFolder::Read(file); }
    static void Write(const std::string& file, const std::string& text) { TempFolder::Write(file, text); }
    static unsigned Mode(const std::string& file) {
        base::FileInfo info;
        EXPECT_EQ(base::PathInfo(file, base::Links::Follow, info), 0) << file;
        return info.Mode;
    }
    static void SetMode(const std::string& path, unsigned mode) {
        fs::permissions(path, static_cast<fs::perms>(mode), fs::perm_options::replace);
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Runs the replace in a child process, which first gives up root where it has it (so that
    // permissions bind) and applies `limit`; returns what the child's replace said.
    base::FileResult ReplaceInChild(const std::string& path, const std::string& content,
                                    const std::function<void()>& limit = {}) {
        std::array<int, 2> reply = {-2, 0};
        EXPECT_TRUE(test_system::RunUnprivileged(
            [&]() -> std::array<int, 2> {
                if (limit) {
                    limit();
                }
                const base::FileResult result = base::ReplaceFile(path, content);
                return {result.Error, static_cast<int>(result.Step)};
            },
            reply));
        EXPECT_NE(reply[0], -1) << "the child could not give up root";
        return {reply[0], static_cast<base::FileStep>(reply[1])};
    }
    bool CanMakeSymlinks() const { return test_system::CanMakeSymlinks(folder_); }

    TempFolder temp_{"base-files-test"};
    const fs::path& folder_ = temp_.Path();
};

TEST_F(ReplaceFileTest, ARegularFileGetsTheNewContentAndKeepsItsModeAndOwner) {
    const std::string file = File("battle_athena.conf");
    Write(file, "old content that is longer than the new\n");
    SetMode(file, 0640);
    const bool root = test_system::IsRoot();
    if (root) {
        ASSERT_TRUE(test_system::GiveToNobody(file));
    }
    ASSERT_TRUE(base::ReplaceFile(file, "new\n"));
    EXPECT_EQ(Read(file), "new\n");
    if (test_system::HasPermissionBits()) {
        EXPECT_EQ(Mode(file), 0640u);
    }
    if (root) {
        base::FileInfo info;
        ASSERT_EQ(base::PathInfo(file, base::Links::Follow, info), 0);
        EXPECT_EQ(info.Owner.User, 65534u);
        EXPECT_EQ(info.Owner.Group, 65534u);
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"battle_athena.conf"});
}

TEST_F(ReplaceFileTest, ANewFileGetsItsModeUnderTheUmask) {
    if (!test_system::HasUmask()) {
        GTEST_SKIP() << test_system::kNoUmask;
    }
    struct Case {
        unsigned newMode, umask, expected;
    };
    const Case cases[] = {{0666, 022, 0644}, {0666, 027, 0640}, {0600, 022, 0600}, {0644, 0, 0644}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = File("new" + std::to_string(n++));
        const unsigned previous = test_system::SetUmask(c.umask);
        const base::FileResult result = base::ReplaceFile(file, "x", {.NewFileMode = c.newMode});
        test_system::SetUmask(previous);
        ASSERT_TRUE(result) << result.Reason();
        EXPECT_EQ(Mode(file), c.expected) << std::oct << c.newMode << " under " << c.umask;
    }
}

TEST_F(ReplaceFileTest, ASymbolicLinkStaysAndTheFileItPointsToIsReplaced) {
    if (!CanMakeSymlinks()) {
        GTEST_SKIP() << test_system::kNoSymlinks;
    }
    fs::create_directory(folder_ / "real");
    const std::string target = File("real/registry.reg");
    Write(target, "old");
    SetMode(target, 0600);
    // A relative link to a relative link: each is resolved from its own folder.
    fs::create_symlink("real/registry.reg", folder_ / "middle");
    fs::create_symlink("middle", folder_ / "registry.reg");
    ASSERT_TRUE(base::ReplaceFile(File("registry.reg"), "new"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "registry.reg"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "middle"));
    EXPECT_EQ(Read(target), "new");
    if (test_system::HasPermissionBits()) {
        EXPECT_EQ(Mode(target), 0600u);
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"middle", "real", "registry.reg"}));

    // A link whose file does not exist yet still stays a link: the file is made where it points.
    fs::create_symlink("real/later.xml", folder_ / "later.xml");
    ASSERT_TRUE(base::ReplaceFile(File("later.xml"), "first"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "later.xml"));
    EXPECT_EQ(Read(File("real/later.xml")), "first");

    fs::create_symlink("loop", folder_ / "loop");
    EXPECT_EQ(base::ReplaceFile(File("loop"), "x").Error, ELOOP);
}

// How the upgrade copies an executable: streamed from an open file, with the source's times, and a
// link in place of the target replaced itself, so nothing is written where it pointed.
TEST_F(ReplaceFileTest, ACopyFromAnOpenFileKeepsItsTimesAndMayReplaceALinkItself) {
    const std::string source = File("new-build");
    std::string big(3 * 65536 + 17, 'x');
    big[70000] = '\0';  // binary content, longer than one read
    Write(source, big);
    // To the 100 ns that Windows keeps.
    const fs::file_time_type modified = std::chrono::floor<std::chrono::seconds>(
                                            fs::file_time_type::clock::now() - std::chrono::hours(24 * 400)) +
                                        std::chrono::nanoseconds(123456700);
    fs::last_write_time(source, modified);
    fs::create_directory(folder_ / "outside");
    const std::string outside = File("outside/map-server");
    Write(outside, "old");
    SetMode(outside, 0750);
    // Where no link can be made, the old file is a regular one.
    const bool link = test_system::MakeSymlink(outside, folder_ / "map-server");
    if (!link) {
        Write(File("map-server"), "old");
        SetMode(File("map-server"), 0750);
    }

    int openError = 0;
    const base::File opened = base::OpenFile(source, {}, openError);
    ASSERT_TRUE(opened.IsOpen());
    base::ReplaceOptions options;
    options.Source = &opened;
    options.KeepSourceTimes = true;
    options.FollowLinks = false;
    const base::FileResult result = base::ReplaceFile(File("map-server"), "ignored", options);
    ASSERT_TRUE(result) << result.Reason();
    EXPECT_FALSE(fs::is_symlink(folder_ / "map-server"));
    EXPECT_EQ(Read(File("map-server")), big);
    if (test_system::HasPermissionBits()) {
        EXPECT_EQ(Mode(File("map-server")), 0750u) << "the mode of the file the link pointed to";
    }
    EXPECT_EQ(Read(outside), "old");
    // The source's own time, as precise as it was set (MinGW's library sets whole seconds only).
    EXPECT_EQ(fs::last_write_time(File("map-server")), fs::last_write_time(source));
    EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(fs::last_write_time(File("map-server"))),
              std::chrono::floor<std::chrono::seconds>(modified));

    // A source that cannot be read is the Read step, and the target stays.
    const base::File dir = base::OpenFile(folder_.string(), {}, openError);
    ASSERT_TRUE(dir.IsOpen());
    options.Source = &dir;
    const base::FileResult unreadable = base::ReplaceFile(File("map-server"), "", options);
    EXPECT_EQ(unreadable.Step, base::FileStep::Read);
    EXPECT_EQ(unreadable.Error, EISDIR);
    EXPECT_EQ(Read(File("map-server")), big);
    EXPECT_EQ(Names(), (std::vector<std::string>{"map-server", "new-build", "outside"}));
}

// With RequireOwner, a file whose owner cannot be kept is not replaced (a user who may write the
// folder may not give the new file away).
TEST_F(ReplaceFileTest, AnOwnerThatCannotBeKeptLeavesTheFileWhenRequired) {
    if (!test_system::IsRoot()) {
        GTEST_SKIP() << "needs root to make a file of another owner";
    }
    const std::string file = File("login-server");
    Write(file, "old");
    SetMode(folder_.string(), 0777);
    std::array<int, 2> reply = {-2, 0};
    ASSERT_TRUE(test_system::RunUnprivileged(
        [&]() -> std::array<int, 2> {
            const base::FileResult required = base::ReplaceFile(file, "new", {.RequireOwner = true});
            return {required.Step == base::FileStep::Owner && required.Error == EPERM ? 0 : 11, 0};
        },
        reply));
    EXPECT_EQ(reply[0], 0);
    EXPECT_EQ(Read(file), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"login-server"});
}

TEST_F(ReplaceFileTest, InAReadOnlyFolderItFailsAndLeavesTheOldFile) {
    if (!test_system::HasPermissionBits()) {
        GTEST_SKIP() << test_system::kNoModes;
    }
    const std::string file = File("randomize.xml");
    Write(file, "old");
    SetMode(file, 0666);
    // Read-only and searchable, also for the unprivileged child.
    SetMode(folder_.string(), 0555);
    const base::FileResult result = ReplaceInChild(file, "new");
    SetMode(folder_.string(), 0700);
    EXPECT_EQ(result.Error, EACCES);
    EXPECT_EQ(result.Step, base::FileStep::Open);
    EXPECT_EQ(result.Reason(), "Permission denied");
    EXPECT_EQ(Read(file), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"randomize.xml"});
}

TEST_F(ReplaceFileTest, AWriteThatRunsOutOfSpaceRemovesTheTemporaryAndLeavesTheOldFile) {
    if (!test_system::HasFileSizeLimit()) {
        GTEST_SKIP() << test_system::kNoSizeLimit;
    }
    const std::string file = File("battle_athena.conf");
    Write(file, "old");
    SetMode(file, 0666);
    SetMode(folder_.string(), 0777);
    // A file-size limit stands in for a full disk: the write stops part way with EFBIG.
    const base::FileResult result =
        ReplaceInChild(file, std::string(100000, 'x'), [] { test_system::LimitFileSize(4096); });
    SetMode(folder_.string(), 0700);
    EXPECT_EQ(result.Error, EFBIG);
    EXPECT_EQ(result.Step, base::FileStep::Write);
    EXPECT_EQ(Read(file), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"battle_athena.conf"});
}

TEST_F(ReplaceFileTest, WithoutOverwriteAnExistingFileIsLeftAlone) {
    const std::string file = File("x.xml");
    Write(file, "old");
    const base::FileResult result = base::ReplaceFile(file, "new", {.Overwrite = false});
    EXPECT_EQ(result.Error, EEXIST);
    EXPECT_EQ(Read(file), "old");
    EXPECT_TRUE(base::ReplaceFile(File("y.xml"), "new", {.Overwrite = false}));
    EXPECT_EQ(Read(File("y.xml")), "new");
}

TEST_F(ReplaceFileTest, ReadWholeFileReadsEverythingOrSaysWhy) {
    const std::string file = File("big");
    std::string content(200000, '\0');
    for (size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(i * 7);
    }
    Write(file, content);
    std::string text = "left alone";
    ASSERT_TRUE(base::ReadWholeFile(file, text));
    EXPECT_EQ(text, content);

    text = "left alone";
    const base::FileResult missing = base::ReadWholeFile(File("missing"), text);
    EXPECT_EQ(missing.Error, ENOENT);
    EXPECT_EQ(missing.Step, base::FileStep::Open);
    EXPECT_EQ(text, "left alone");
    const base::FileResult folder = base::ReadWholeFile(folder_.string(), text);
    EXPECT_EQ(folder.Error, EISDIR);
    EXPECT_EQ(folder.Step, base::FileStep::Read);
}

}  // namespace

namespace {

// What a write killed midway leaves is removed; what a live write holds, a link of the same name and
// files that only look alike stay.
TEST(StaleTemporaries, OnlyLeftoversNoWriterHoldsAreRemoved) {
    TempFolder temp("base-stale-test");
    const std::string folder = temp.Path().string();
    const std::string stale = ".battle_athena.conf.tmp.0123456789abcdef";
    const std::string held = ".randomize.xml.tmp.fedcba9876543210";
    const std::string link = ".map-server.tmp.00000000000000aa";
    const std::string outside = (temp.Path() / "outside").string();
    TempFolder::Write(folder + "/" + stale, "half a file");
    TempFolder::Write(folder + "/" + held, "being written");
    TempFolder::Write(outside, "not ours");
    const bool linked = test_system::MakeSymlink(outside, folder + "/" + link);
    for (const char* alike : {"battle_athena.conf.tmp.0123456789abcdef", ".a.tmp.0123456789ABCDEF",
                              ".a.tmp.123", ".a.tmp.0123456789abcdef.bak"}) {
        TempFolder::Write(folder + "/" + alike, "an operator's file");
    }
    int error = 0;
    base::File writer = base::OpenFile(folder + "/" + held, {}, error);
    ASSERT_TRUE(writer.IsOpen());
    ASSERT_TRUE(base::TryLock(writer));

    EXPECT_EQ(base::RemoveStaleTemporaries(folder), std::vector<std::string>{stale});
    EXPECT_FALSE(fs::exists(folder + "/" + stale));
    EXPECT_TRUE(fs::exists(folder + "/" + held));
    EXPECT_EQ(fs::is_symlink(folder + "/" + link), linked);
    EXPECT_EQ(TempFolder::Read(outside), "not ours");
    EXPECT_TRUE(fs::exists(folder + "/.a.tmp.0123456789ABCDEF"));
    writer.Close();
    EXPECT_EQ(base::RemoveStaleTemporaries(folder), std::vector<std::string>{held});
    EXPECT_TRUE(base::RemoveStaleTemporaries(folder + "/missing").empty());
}

}  // namespace
