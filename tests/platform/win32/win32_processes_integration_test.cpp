// The Win32 processes and console windows over real processes: the Windows stand-in server copied as
// map-server.exe into a temporary root, a real port on 127.0.0.1.
#include <gtest/gtest.h>
#include <windows.h>
#include <winsock2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/console_capture.h"
#include "platform/win32/system/wide_text.h"
#include "platform/win32/win32_console_windows.h"
#include "platform/win32/win32_processes.h"
#include "stand_in_root.h"

#if defined(TAMIX_STANDIN_BIN) && defined(TAMIX_CONSOLE_HELPER_BIN)

namespace {

using namespace win32test;

HANDLE AsHandle(base::Waitable end) {
    return reinterpret_cast<HANDLE>(end.SystemHandle());
}

class Win32ProcessesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { StartWinsock(); }

    void SetUp() override {
        server_ = root_.Server("map-server.exe");
        port_ = FreePort();
        // As the servers' Windows builds find it: CR LF, comments, the port in an imported file.
        root_.Write("conf/map_athena.conf",
                    "// Map server configuration\r\nmap_port: 1\r\nimport: conf/import/map_conf.txt\r\n");
        root_.Write("conf/import/map_conf.txt",
                    "//map_port: 2\r\nmap_port: " + std::to_string(port_) + "\r\n");
        capture_ = platform::ConsoleCaptureFile(root_.Path().string() + "\\", "map-server.exe");
    }

    // Started, and listening on its port.
    uint32_t StartServer() {
        const platform::SpawnResult result = processes_.Spawn(server_.string(), capture_);
        EXPECT_NE(result.Pid, 0u) << result.Error;
        if (result.Pid == 0) {
            return 0;
        }
        root_.Track(result.Pid);
        EXPECT_TRUE(WaitUntil([&] { return ReadAll(capture_).find("is ready") != std::string::npos; }))
            << ReadAll(capture_);
        return result.Pid;
    }

    StandInRoot root_;
    fs::path server_;
    std::string capture_;
    uint16_t port_ = 0;
    platform::Win32Processes processes_{BuiltProgram(TAMIX_CONSOLE_HELPER_BIN).string()};
};

TEST_F(Win32ProcessesTest, ASpawnedServerRunsInTheRootWithItsOutputAfterAStartLine) {
    std::ofstream(capture_, std::ios::binary) << "an earlier run's last line without its end";
    const uint32_t pid = StartServer();
    ASSERT_NE(pid, 0u);
    // It found conf\ (CR LF, the import) relative to its working directory: the root.
    EXPECT_TRUE(Connects(port_));
    const std::string text = ReadAll(capture_);
    EXPECT_EQ(
        text.find(
            "an earlier run's last line without its end\r\n==== Tamix Launcher: map-server.exe started "),
        0u)
        << text;
    EXPECT_NE(text.find("Stand-in map server (pid " + std::to_string(pid) + ")"), std::string::npos) << text;
    EXPECT_EQ(platform::ReadCurrentOutput(capture_, 100).front().rfind("Stand-in map server", 0), 0u);
    EXPECT_TRUE(processes_.CheckCapture(pid).has_value());
}

// The server writes through a handle that only appends: cut to nothing by the rotation, its next
// line lands at the new end, not at its old offset behind a gap.
TEST_F(Win32ProcessesTest, AFullCaptureIsRotatedWhileTheServerWritesToIt) {
    processes_.SetCaptureLimit(4096);
    const uint32_t pid = StartServer();
    ASSERT_NE(pid, 0u);
    {
        std::ofstream out(capture_, std::ios::binary | std::ios::app);
        for (int i = 0; i < 100; ++i) {
            out << "filler line " << i << " of what a busy server prints\r\n";
        }
    }
    ASSERT_TRUE(processes_.CheckCapture(pid).has_value());
    const std::string rotated = ReadAll(platform::RotatedCaptureFile(capture_));
    EXPECT_NE(rotated.find("is ready"), std::string::npos);
    EXPECT_NE(rotated.find("filler line 99 of"), std::string::npos);
    EXPECT_EQ(ReadAll(capture_), "");

    ASSERT_TRUE(SignalStandIn(L"freeze", pid));
    ASSERT_TRUE(WaitUntil([&] { return !ReadAll(capture_).empty(); }));
    EXPECT_EQ(ReadAll(capture_).rfind("Frozen: not accepting connections.", 0), 0u) << ReadAll(capture_);
    // The current output reaches back into the rotated file.
    EXPECT_EQ(platform::ReadCurrentOutput(capture_, 1000).front().rfind("Stand-in map server", 0), 0u);
}

TEST_F(Win32ProcessesTest, SpawnRefusesACaptureFileThatIsNoRegularFileAndAMissingProgram) {
    fs::create_directory(capture_);
    platform::SpawnResult result = processes_.Spawn(server_.string(), capture_);
    EXPECT_EQ(result.Pid, 0u);
    EXPECT_NE(result.Error.find("it is not a regular file; it is not written"), std::string::npos)
        << result.Error;
    fs::remove(capture_);

    result = processes_.Spawn((root_.Path() / "login-server.exe").string(), capture_);
    EXPECT_EQ(result.Pid, 0u);
    EXPECT_FALSE(result.Error.empty());
}

TEST_F(Win32ProcessesTest, TheSnapshotFindsItByNameIgnoringCaseWithItsFullPath) {
    const uint32_t pid = StartServer();
    ASSERT_NE(pid, 0u);
    // Other tests' servers run meanwhile, from roots of their own.
    std::vector<platform::ProcessEntry> ours;
    for (auto& entry : processes_.FindByName("MAP-Server.EXE")) {
        EXPECT_EQ(entry.ExeName, "map-server.exe");
        std::error_code gone;  // another test's root may be removed meanwhile
        if (fs::equivalent(fs::path(entry.ExePath), server_, gone)) {
            ours.push_back(entry);
        }
    }
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(ours[0].Pid, pid);
    EXPECT_TRUE(ours[0].ByThisLauncher);

    bool self = false;
    for (const auto& entry : processes_.Snapshot()) {
        self = self || (entry.Pid == processes_.OwnPid() &&
                        fs::equivalent(fs::path(entry.ExePath), fs::path(processes_.OwnExecutable())));
    }
    EXPECT_TRUE(self);
}

TEST_F(Win32ProcessesTest, TheEndWatchIsSignalledAtOnceWhenItIsKilledWhichDoesNotSave) {
    const uint32_t pid = StartServer();
    ASSERT_NE(pid, 0u);
    const base::Waitable end = processes_.WatchEnd(pid);
    ASSERT_TRUE(end.Valid());
    EXPECT_EQ(processes_.HasEnded(end), false);

    const auto killed = Clock::now();
    EXPECT_TRUE(processes_.Terminate(pid));
    ASSERT_EQ(::WaitForSingleObject(AsHandle(end), kWaitMs), WAIT_OBJECT_0);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed).count();
    EXPECT_LT(ms, 200);
    std::printf("end seen %lld ms after the kill\n", static_cast<long long>(ms));
    EXPECT_EQ(processes_.HasEnded(end), true);
    // A process handle stays signalled: the watcher unwatches it.
    EXPECT_EQ(::WaitForSingleObject(AsHandle(end), 0), WAIT_OBJECT_0);
    processes_.CloseEndWatch(end);

    EXPECT_FALSE(fs::exists(root_.Path() / "save" / "map-server.sav"));
    EXPECT_EQ(ReadAll(capture_).find("Terminating..."), std::string::npos);
    processes_.Reap();
    EXPECT_FALSE(processes_.CheckCapture(pid).has_value());
    for (const auto& entry : processes_.FindByName("map-server.exe")) {
        EXPECT_NE(entry.Pid, pid);
    }
}

TEST_F(Win32ProcessesTest, PriorityClassesReadBack) {
    const uint32_t pid = StartServer();
    ASSERT_NE(pid, 0u);
    using L = platform::PriorityLevel;
    for (const L level : {L::Idle, L::BelowNormal, L::High, L::AboveNormal, L::Normal}) {
        EXPECT_EQ(processes_.SetPriority(pid, level).Error, "");
        EXPECT_EQ(processes_.PriorityOf(pid), level);
    }
    ASSERT_TRUE(processes_.Terminate(pid));
    ASSERT_TRUE(EndedWithin(pid, kWaitMs));
    processes_.Reap();
    // Gone: no refusal to tell.
    EXPECT_EQ(processes_.SetPriority(pid, L::High).Error, "");
}

std::atomic<int> ownConsoleEvents{0};

BOOL WINAPI CountOwnConsoleEvent(DWORD) {
    ++ownConsoleEvents;
    return TRUE;
}

TEST_F(Win32ProcessesTest, AskToEndSendsCtrlCToItsConsoleAndItSavesAndEnds) {
    const uint32_t pid = StartServer();
    ASSERT_NE(pid, 0u);
    // The Ctrl-C is the server's console's alone, never the launcher's.
    ::SetConsoleCtrlHandler(CountOwnConsoleEvent, TRUE);
    const auto asked = Clock::now();
    EXPECT_TRUE(processes_.AskToEnd(pid));
    std::printf("the sender took %lld ms\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count()));
    DWORD exitCode = 1;
    ASSERT_TRUE(EndedWithin(pid, kWaitMs, &exitCode)) << ReadAll(capture_);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(fs::exists(root_.Path() / "save" / "map-server.sav"));
    const std::string text = ReadAll(capture_);
    EXPECT_NE(text.find("Shutting down..."), std::string::npos) << text;
    EXPECT_NE(text.find("Terminating..."), std::string::npos) << text;
    // Gone: nothing to ask.
    EXPECT_FALSE(processes_.AskToEnd(pid));
    ::SetConsoleCtrlHandler(CountOwnConsoleEvent, FALSE);
    EXPECT_EQ(ownConsoleEvents, 0);
}

// What the launcher ignores is inherited; its servers must still save on Ctrl-C.
TEST_F(Win32ProcessesTest, AServerStartedByALauncherIgnoringCtrlCStillSavesOnIt) {
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    const uint32_t pid = StartServer();
    ASSERT_NE(pid, 0u);
    EXPECT_TRUE(processes_.AskToEnd(pid));
    EXPECT_TRUE(EndedWithin(pid, kWaitMs));
    EXPECT_TRUE(fs::exists(root_.Path() / "save" / "map-server.sav"));
}

TEST_F(Win32ProcessesTest, AskToEndWithoutASenderSaysItCouldNot) {
    const uint32_t pid = StartServer();
    ASSERT_NE(pid, 0u);
    platform::Win32Processes withoutSender{""};
    EXPECT_FALSE(withoutSender.AskToEnd(pid));
    EXPECT_FALSE(EndedWithin(pid, 100));
}

// The launcher takes a server without a window for gone: it has one for as long as it lives.
TEST_F(Win32ProcessesTest, ALiveServerHasAConsoleWindowUntilItEnds) {
    const uint32_t pid = StartServer();
    ASSERT_NE(pid, 0u);
    platform::Win32ConsoleWindows windows{BuiltProgram(TAMIX_CONSOLE_HELPER_BIN).string()};
    const uint32_t window = windows.FindProcessWindow(pid);
    EXPECT_NE(window, 0u);
    const auto again = Clock::now();
    EXPECT_EQ(windows.FindProcessWindow(pid), window);
    EXPECT_LT(Clock::now() - again, std::chrono::milliseconds(20));  // kept, not searched again
    ASSERT_TRUE(processes_.Terminate(pid));
    ASSERT_TRUE(EndedWithin(pid, kWaitMs));
    EXPECT_EQ(windows.FindProcessWindow(pid), 0u);
    EXPECT_FALSE(windows.ShowWindow(window, false));
}

TEST_F(Win32ProcessesTest, TheRealConsoleWindowStartsHiddenAndIsShownAndHiddenAgain) {
    const uint32_t pid = StartServer();
    ASSERT_NE(pid, 0u);
    platform::Win32ConsoleWindows windows{BuiltProgram(TAMIX_CONSOLE_HELPER_BIN).string()};
    const uint32_t window = windows.FindProcessWindow(pid);
    const HWND handle = reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int32_t>(window)));
    if (!::IsWindow(handle)) {
        EXPECT_FALSE(windows.ShowWindow(window, false));  // a stand-in id shows nothing
        GTEST_SKIP() << "no console window here: Wine makes one only on an X display";
    }
    EXPECT_FALSE(::IsWindowVisible(handle));
    EXPECT_FALSE(windows.ShowWindow(window, false));
    // Shown and hidden by the console host's own thread, a moment later.
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(handle) != 0; }));
    EXPECT_TRUE(windows.ShowWindow(window, true));
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(handle) == 0; }));
    EXPECT_FALSE(windows.ShowWindow(window, true));
}

}  // namespace

#endif
