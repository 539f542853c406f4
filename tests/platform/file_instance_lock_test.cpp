#include "platform/linux/file_instance_lock.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>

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
    ASSERT_TRUE(first->Acquire("ABC").Held);
    EXPECT_TRUE(first->Acquire("ABC").Held);  // asking again changes nothing

    FileInstanceLock second({settings});
    InstanceLockResult refused = second.Acquire("ABC");
    EXPECT_FALSE(refused.Held);
    EXPECT_EQ(refused.HolderPid, static_cast<uint32_t>(::getpid()));
    EXPECT_EQ(refused.Error, "");
    EXPECT_TRUE(FileInstanceLock({settings}).Acquire("OTHER").Held);  // another installation

    first.reset();
    EXPECT_TRUE(second.Acquire("ABC").Held);
    EXPECT_EQ(fs::status(settings).permissions() & fs::perms::all, fs::perms::owner_all);
}

// The pid of an earlier holder, even a longer one, is replaced whole.
TEST_F(FileInstanceLockTest, TheFileHoldsTheHoldersPidAlone) {
    const fs::path settings = folder_ / "config";
    fs::create_directories(settings);
    std::ofstream(settings / "launcher-ABC.lock") << "4194303\nleft over\n";
    FileInstanceLock lock({settings.string()});
    ASSERT_TRUE(lock.Acquire("ABC").Held);
    std::ifstream in(settings / "launcher-ABC.lock");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, std::to_string(::getpid()) + "\n");
}

TEST_F(FileInstanceLockTest, FallsBackToTheNextFolderAndSaysWhyWhenNoneWillDo) {
    const fs::path blocked = folder_ / "blocked";
    std::ofstream(blocked) << "a file, not a folder";
    const std::string runtime = (folder_ / "runtime").string();
    FileInstanceLock lock({blocked.string(), runtime});
    ASSERT_TRUE(lock.Acquire("ABC").Held);
    EXPECT_TRUE(fs::exists(runtime + "/launcher-ABC.lock"));

    const InstanceLockResult none = FileInstanceLock({blocked.string()}).Acquire("ABC");
    EXPECT_FALSE(none.Held);
    EXPECT_EQ(none.HolderPid, 0u);
    EXPECT_EQ(none.Error, (blocked / "launcher-ABC.lock").string() + ": Not a directory");
}

}  // namespace
}  // namespace platform
