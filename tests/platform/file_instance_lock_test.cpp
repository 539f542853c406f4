#include "platform/linux/file_instance_lock.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

class FileInstanceLockTest : public ::testing::Test {
  protected:
    TempFolder temp_{"tamix-lock"};
    const fs::path& folder_ = temp_.Path();
};

// A second open of the lock file is kept out as another launcher would be; closing the first (as
// the end of its process does, a crash included) lets the next one in.
TEST_F(FileInstanceLockTest, HeldUntilItsHolderEndsAndNamesTheHolder) {
    const std::string settings = (folder_ / "config").string();
    auto first = std::make_unique<FileInstanceLock>(std::vector<std::string>{settings});
    ASSERT_TRUE(first->Acquire("ABC", "").Held);
    EXPECT_TRUE(first->Acquire("ABC", "").Held);  // asking again changes nothing

    FileInstanceLock second({settings});
    InstanceLockResult refused = second.Acquire("ABC", "");
    EXPECT_FALSE(refused.Held);
    EXPECT_EQ(refused.HolderPid, static_cast<uint32_t>(::getpid()));
    EXPECT_EQ(refused.Error, "");
    EXPECT_TRUE(FileInstanceLock({settings}).Acquire("OTHER", "").Held);  // another installation

    first.reset();
    EXPECT_TRUE(second.Acquire("ABC", "").Held);
    EXPECT_EQ(fs::status(settings).permissions() & fs::perms::all, fs::perms::owner_all);
}

// The pid of an earlier holder, even a longer one, is replaced whole.
TEST_F(FileInstanceLockTest, TheFileHoldsTheHoldersPidAlone) {
    const fs::path settings = folder_ / "config";
    fs::create_directories(settings);
    std::ofstream(settings / "launcher-ABC.lock") << "4194303\nleft over\n";
    FileInstanceLock lock({settings.string()});
    ASSERT_TRUE(lock.Acquire("ABC", "").Held);
    std::ifstream in(settings / "launcher-ABC.lock");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, std::to_string(::getpid()) + "\n");
}

TEST_F(FileInstanceLockTest, FallsBackToTheNextFolderAndSaysWhyWhenNoneWillDo) {
    const fs::path blocked = folder_ / "blocked";
    std::ofstream(blocked) << "a file, not a folder";
    const std::string runtime = (folder_ / "runtime").string();
    FileInstanceLock lock({blocked.string(), runtime});
    ASSERT_TRUE(lock.Acquire("ABC", "").Held);
    EXPECT_TRUE(fs::exists(runtime + "/launcher-ABC.lock"));

    const InstanceLockResult none = FileInstanceLock({blocked.string()}).Acquire("ABC", "");
    EXPECT_FALSE(none.Held);
    EXPECT_EQ(none.HolderPid, 0u);
    EXPECT_EQ(none.Error, (blocked / "launcher-ABC.lock").string() + ": Not a directory");
}

// One launcher per root whoever runs it: the lock lives in the root, and a user who may not write
// it still opens it to be kept out, told the holder's pid and user. Where the root cannot hold it,
// the user's own lock keeps the user's second launcher out.
TEST_F(FileInstanceLockTest, TheRootsLockKeepsOutTheLauncherOfAnotherUser) {
    const fs::path root = folder_ / "root";
    fs::create_directories(root);
    fs::permissions(folder_, fs::perms(0755), fs::perm_options::replace);
    fs::permissions(root, fs::perms(0755), fs::perm_options::replace);
    const std::string rootText = root.string() + "/";
    FileInstanceLock first({(folder_ / "config-a").string()});
    ASSERT_TRUE(first.Acquire("ABC", rootText).Held);
    EXPECT_TRUE(fs::is_regular_file(root / FileInstanceLock::kRootLockName));
    EXPECT_FALSE(fs::exists(folder_ / "config-a")) << "the root held it";

    // Another user's launcher, in a child that is that user: it can only read the file.
    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(answer[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        FileInstanceLock other({"/nonexistent/config-b"});
        const InstanceLockResult refused = other.Acquire("ABC", rootText);
        const std::string text = std::to_string(refused.Held) + " " + std::to_string(refused.HolderPid) +
                                 " " + refused.HolderUser + " [" + refused.Error + "]";
        const ssize_t written = ::write(answer[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 4);
    }
    ::close(answer[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(answer[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
        GTEST_SKIP() << "cannot become another user here";
    }
    EXPECT_EQ(text, "0 " + std::to_string(::getpid()) + " root []");
}

}  // namespace
}  // namespace platform
