#include "base/files.h"

#include "support/temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

class ReplaceFileTest : public ::testing::Test {
  protected:
    std::string File(const std::string& name) const { return temp_.File(name); }
    static std::string Read(const std::string& file) { return TempFolder::Read(file); }
    static void Write(const std::string& file, const std::string& text) { TempFolder::Write(file, text); }
    static mode_t Mode(const std::string& file) {
        struct stat info {};
        EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
        return info.st_mode & 07777;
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
        int pipeFds[2];
        EXPECT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            int reply[2] = {-1, 0};
            if (::geteuid() != 0 || (::setgid(kNobody) == 0 && ::setuid(kNobody) == 0)) {
                if (limit) {
                    limit();
                }
                const base::FileResult result = base::ReplaceFile(path, content);
                reply[0] = result.Error;
                reply[1] = static_cast<int>(result.Step);
            }
            [[maybe_unused]] ssize_t n = ::write(pipeFds[1], reply, sizeof reply);
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        int reply[2] = {-2, 0};
        EXPECT_EQ(::read(pipeFds[0], reply, sizeof reply), static_cast<ssize_t>(sizeof reply));
        ::close(pipeFds[0]);
        ::waitpid(child, nullptr, 0);
        EXPECT_NE(reply[0], -1) << "the child could not give up root";
        return {reply[0], static_cast<base::FileStep>(reply[1])};
    }

    TempFolder temp_{"base-files-test"};
    const fs::path& folder_ = temp_.Path();
};

TEST_F(ReplaceFileTest, ARegularFileGetsTheNewContentAndKeepsItsModeAndOwner) {
    const std::string file = File("battle_athena.conf");
    Write(file, "old content that is longer than the new\n");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_TRUE(base::ReplaceFile(file, "new\n"));
    EXPECT_EQ(Read(file), "new\n");
    EXPECT_EQ(Mode(file), 0640u);
    if (root) {
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, kNobody);
        EXPECT_EQ(info.st_gid, kNobody);
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"battle_athena.conf"});
}

TEST_F(ReplaceFileTest, ANewFileGetsItsModeUnderTheUmask) {
    struct Case {
        unsigned newMode;
        mode_t umask, expected;
    };
    const Case cases[] = {{0666, 022, 0644}, {0666, 027, 0640}, {0600, 022, 0600}, {0644, 0, 0644}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = File("new" + std::to_string(n++));
        const mode_t previous = ::umask(c.umask);
        const base::FileResult result = base::ReplaceFile(file, "x", {.NewFileMode = c.newMode});
        ::umask(previous);
        ASSERT_TRUE(result) << result.Reason();
        EXPECT_EQ(Mode(file), c.expected) << std::oct << c.newMode << " under " << c.umask;
    }
}

TEST_F(ReplaceFileTest, ASymbolicLinkStaysAndTheFileItPointsToIsReplaced) {
    fs::create_directory(folder_ / "real");
    const std::string target = File("real/registry.reg");
    Write(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    // A relative link to a relative link: each is resolved from its own folder.
    fs::create_symlink("real/registry.reg", folder_ / "middle");
    fs::create_symlink("middle", folder_ / "registry.reg");
    ASSERT_TRUE(base::ReplaceFile(File("registry.reg"), "new"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "registry.reg"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "middle"));
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(Mode(target), 0600u);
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
    const struct timespec times[2] = {{1230768000, 500}, {1230768000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    fs::create_directory(folder_ / "outside");
    const std::string outside = File("outside/map-server");
    Write(outside, "old");
    ASSERT_EQ(::chmod(outside.c_str(), 0750), 0);
    fs::create_symlink(outside, folder_ / "map-server");

    const base::File opened(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(opened.IsOpen());
    base::ReplaceOptions options;
    options.Source = &opened;
    options.KeepSourceTimes = true;
    options.FollowLinks = false;
    const base::FileResult result = base::ReplaceFile(File("map-server"), "ignored", options);
    ASSERT_TRUE(result) << result.Reason();
    EXPECT_FALSE(fs::is_symlink(folder_ / "map-server"));
    EXPECT_EQ(Read(File("map-server")), big);
    EXPECT_EQ(Mode(File("map-server")), 0750u) << "the mode of the file the link pointed to";
    EXPECT_EQ(Read(outside), "old");
    struct stat info {};
    ASSERT_EQ(::stat(File("map-server").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1230768000);
    EXPECT_EQ(info.st_mtim.tv_nsec, 123456789);

    // A source that cannot be read is the Read step, and the target stays.
    const base::File dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make a file of another owner";
    }
    const std::string file = File("login-server");
    Write(file, "old");
    ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        int code = 10;
        if (::setgid(kNobody) == 0 && ::setuid(kNobody) == 0) {
            const base::FileResult required = base::ReplaceFile(file, "new", {.RequireOwner = true});
            code = required.Step == base::FileStep::Owner && required.Error == EPERM ? 0 : 11;
        }
        ::_exit(code);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read(file), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"login-server"});
}

TEST_F(ReplaceFileTest, InAReadOnlyFolderItFailsAndLeavesTheOldFile) {
    const std::string file = File("randomize.xml");
    Write(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    // Read-only and searchable, also for the unprivileged child.
    ASSERT_EQ(::chmod(folder_.c_str(), 0555), 0);
    const base::FileResult result = ReplaceInChild(file, "new");
    ASSERT_EQ(::chmod(folder_.c_str(), 0700), 0);
    EXPECT_EQ(result.Error, EACCES);
    EXPECT_EQ(result.Step, base::FileStep::Open);
    EXPECT_EQ(result.Reason(), "Permission denied");
    EXPECT_EQ(Read(file), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"randomize.xml"});
}

TEST_F(ReplaceFileTest, AWriteThatRunsOutOfSpaceRemovesTheTemporaryAndLeavesTheOldFile) {
    const std::string file = File("battle_athena.conf");
    Write(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
    // A file-size limit stands in for a full disk: the write stops part way with EFBIG.
    const base::FileResult result = ReplaceInChild(file, std::string(100000, 'x'), [] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
    });
    ASSERT_EQ(::chmod(folder_.c_str(), 0700), 0);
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
    fs::create_symlink(outside, folder + "/" + link);
    for (const char* alike : {"battle_athena.conf.tmp.0123456789abcdef", ".a.tmp.0123456789ABCDEF",
                              ".a.tmp.123", ".a.tmp.0123456789abcdef.bak"}) {
        TempFolder::Write(folder + "/" + alike, "an operator's file");
    }
    const int writer = ::open((folder + "/" + held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(base::RemoveStaleTemporaries(folder), std::vector<std::string>{stale});
    EXPECT_FALSE(fs::exists(folder + "/" + stale));
    EXPECT_TRUE(fs::exists(folder + "/" + held));
    EXPECT_TRUE(fs::is_symlink(folder + "/" + link));
    EXPECT_EQ(TempFolder::Read(outside), "not ours");
    EXPECT_TRUE(fs::exists(folder + "/.a.tmp.0123456789ABCDEF"));
    ::close(writer);
    EXPECT_EQ(base::RemoveStaleTemporaries(folder), std::vector<std::string>{held});
    EXPECT_TRUE(base::RemoveStaleTemporaries(folder + "/missing").empty());
}

}  // namespace
