// A server root that game accounts can write into, on a machine with other installations and users:
// planted links and FIFOs are neither followed nor waited on, and only this root's servers are found.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "platform/console_capture.h"

#include "platform/linux/proc_processes.h"
#include "platform/regular_files.h"
#include "platform/server_root.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class HostileRootTest : public ::testing::Test {
  protected:
    TempFolder temp_{"tamix-hostile"};  // removed after TearDown has stopped what runs in it
    void SetUp() override {
        base_ = fs::canonical(temp_.Path());
        fs::permissions(base_, fs::perms(0755));
        for (const char* dir : {"root", "other", "builds"}) {
            fs::create_directories(base_ / dir);
            fs::permissions(base_ / dir, fs::perms(0777));
        }
        root_ = base_ / "root";
        victim_ = base_ / "victim.txt";
        std::ofstream(victim_) << "keep\n";
    }
    void TearDown() override {
        for (pid_t pid : started_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // A copy of sleep, run by the test itself (with its one argument) as a same-named server.
    fs::path Binary(const fs::path& path) {
        fs::copy_file("/bin/sleep", path, fs::copy_options::overwrite_existing);
        fs::permissions(path, fs::perms(0755));
        return path;
    }
    // Runs `exe` as `uid` in `cwd` under the name argv[0] = its file name.
    pid_t Run(const fs::path& exe, const fs::path& cwd, uid_t uid) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(cwd.c_str()) != 0 ||
                (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))) {
                ::_exit(126);
            }
            const std::string name = exe.filename().string();
            ::execl(exe.c_str(), name.c_str(), "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        started_.push_back(pid);
        // Started once its exe link names the new program.
        const fs::path program = fs::canonical(exe);
        EXPECT_TRUE(tamix::testing::WaitUntil(
            [&] {
                std::error_code ec;
                return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == program;
            },
            5000, program.string() + " to run"));
        return pid;
    }
    // The pids this root's membership finds for `name`, looked up by a launcher running as `uid`.
    std::vector<uint32_t> FoundAs(uid_t uid, const std::string& name) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        const pid_t reader = ::fork();
        if (reader == 0) {
            ::close(fds[0]);
            if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)) {
                ::_exit(126);
            }
            ProcProcesses processes;
            ServerRootMembership membership;
            membership.Root(root_.string() + "/");
            const std::string_view names[] = {name};
            std::string out;
            for (const auto& entry : membership.Find(processes, names)) {
                out += std::to_string(entry.Pid) + "\n";
            }
            [[maybe_unused]] auto n = ::write(fds[1], out.data(), out.size());
            ::_exit(0);
        }
        ::close(fds[1]);
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<size_t>(n));
        }
        ::close(fds[0]);
        int status = 0;
        ::waitpid(reader, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::vector<uint32_t> pids;
        std::istringstream lines(text);
        for (uint32_t pid; lines >> pid;) {
            pids.push_back(pid);
        }
        return pids;
    }

    fs::path base_, root_, victim_;
    std::vector<pid_t> started_;
};

// Whatever stands at the capture's or the log's path in place of a file: nothing is written through
// it, nothing blocks, and the refusal says why.
TEST_F(HostileRootTest, PlantedLinksAndFifosAreNeitherFollowedNorWaitedOn) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> plant;
        const char* reason;
    };
    const Case cases[] = {
        {"a link to a file", [&](const fs::path& p) { fs::create_symlink(victim_, p); },
         "it is a symbolic link"},
        {"a link to nothing", [&](const fs::path& p) { fs::create_symlink(base_ / "new.txt", p); },
         "it is a symbolic link"},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); },
         "it is not a regular file"},
        {"a link to /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
         "it is a symbolic link"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
    };
    const fs::path server = Binary(root_ / "map-server");
    for (const auto& c : cases) {
        const fs::path capture = root_ / "map-server.console.log";
        const fs::path log = root_ / "20261218.log";
        c.plant(capture);
        c.plant(log);
        const auto before = std::chrono::steady_clock::now();

        ProcProcesses processes;
        const SpawnResult spawned = processes.Spawn(server.string(), capture.string());
        EXPECT_EQ(spawned.Pid, 0u) << c.what;
        EXPECT_NE(spawned.Error.find(c.reason), std::string::npos) << c.what << ": " << spawned.Error;
        const FileOutcome appended = AppendToFile(log.string(), "line\n");
        EXPECT_FALSE(appended.Ok) << c.what;
        EXPECT_EQ(appended.Reason, c.reason) << c.what;
        EXPECT_TRUE(ReadConsoleTail(capture.string(), 10).empty()) << c.what;

        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2)) << c.what;
        EXPECT_EQ(ReadAll(victim_), "keep\n") << c.what;
        EXPECT_FALSE(fs::exists(base_ / "new.txt")) << c.what;
        fs::remove_all(capture);
        fs::remove_all(log);
    }
}

TEST_F(HostileRootTest, CreatedCaptureAndLogFilesFollowTheUmask) {
    const fs::path server = Binary(root_ / "map-server");
    const mode_t old = ::umask(027);
    ProcProcesses processes;
    const SpawnResult spawned = processes.Spawn(server.string(), (root_ / "map-server.console.log").string());
    const bool appended = AppendToFile((root_ / "20261218.log").string(), "line\n").Ok;
    ::umask(old);
    ASSERT_NE(spawned.Pid, 0u) << spawned.Error;
    ::waitpid(static_cast<pid_t>(spawned.Pid), nullptr, 0);  // sleep without an argument ends at once
    ASSERT_TRUE(appended);
    for (const char* name : {"map-server.console.log", "20261218.log"}) {
        struct stat info {};
        ASSERT_EQ(::stat((root_ / name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u) << name;
    }
}

// Seen by a launcher of another user, same-named servers whose executable link it cannot read are
// not its own: neither another installation's nor one in its very root run by someone else.
TEST_F(HostileRootTest, ASameNamedServerWhoseLinkCannotBeReadIsForeign) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run processes of two users";
    }
    const pid_t otherRoots = Run(Binary(base_ / "other" / "map-server"), base_ / "other", 0);
    const pid_t rootsButNotMine = Run(Binary(root_ / "map-server"), root_, 0);
    const pid_t mine = Run(root_ / "map-server", root_, kNobody);
    // As root every link can be read: only the ones in the root are its.
    std::vector<uint32_t> asRoot = FoundAs(0, "map-server");
    std::sort(asRoot.begin(), asRoot.end());
    std::vector<uint32_t> inRoot = {static_cast<uint32_t>(rootsButNotMine), static_cast<uint32_t>(mine)};
    std::sort(inRoot.begin(), inRoot.end());
    EXPECT_EQ(asRoot, inRoot);
    // As nobody the two root-owned ones cannot say where they run from.
    EXPECT_EQ(FoundAs(kNobody, "map-server"), (std::vector<uint32_t>{static_cast<uint32_t>(mine)}));
    EXPECT_EQ(::kill(otherRoots, 0), 0);
}

// The root's map-server is a link to a build elsewhere, under another name: a launcher that did not
// start it (restarted since) still finds it, under the root's name, and can stop it.
TEST_F(HostileRootTest, AServerLinkedToABinaryOutsideTheRootIsTheRoots) {
    const fs::path build = Binary(base_ / "builds" / "map-server-2.1");
    fs::create_symlink(build, root_ / "map-server");
    const pid_t pid = Run(root_ / "map-server", root_, 0);
    const pid_t elsewhere = Run(Binary(base_ / "other" / "map-server-2.1"), base_ / "other", 0);
    EXPECT_EQ(FoundAs(0, "map-server"), (std::vector<uint32_t>{static_cast<uint32_t>(pid)}));
    ProcProcesses processes;
    ServerRootMembership membership;
    membership.Root(root_.string());
    const std::string_view names[] = {"map-server"};
    const auto found = membership.Find(processes, names);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].ExeName, "map-server");
    EXPECT_TRUE(processes.Terminate(found[0].Pid));
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(::kill(elsewhere, 0), 0);
}

}  // namespace
}  // namespace platform
