#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/registry_hive.h"
#include "support/temp_folder.h"
#include "support/wait_for_child.h"

namespace platform {
namespace {

// Several launchers writing the same hive at once lose nothing and never leave a broken file.
TEST(RegistryHiveIntegrationTest, ConcurrentWritersFromSeveralProcessesLoseNothing) {
    const TempFolder temp("tamix-hive");
    const std::string path = temp.File("registry.reg");
    constexpr int kWriters = 4, kValues = 25;

    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            RegistryHive hive(path);
            bool ok = true;
            for (int v = 0; v < kValues; ++v) {
                ok = hive.WriteString("Software\\Tamix\\W" + std::to_string(w), "V" + std::to_string(v),
                                      std::to_string(w * 1000 + v)) &&
                     ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (pid_t pid : children) {
        int status = 0;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!tamix::testing::WaitForChildEnd(pid, status,
                                             static_cast<int>(std::max<int64_t>(left.count(), 0)))) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    RegistryHive hive(path);
    for (int w = 0; w < kWriters; ++w) {
        for (int v = 0; v < kValues; ++v) {
            EXPECT_EQ(hive.ReadString("Software\\Tamix\\W" + std::to_string(w), "V" + std::to_string(v)),
                      std::to_string(w * 1000 + v));
        }
    }
}

}  // namespace
}  // namespace platform
