// The Windows stand-in server as the launcher meets it, behaving as the servers' own Windows builds
// do: conf read from its working directory through import chains, a backlog of 5 that completes
// handshakes while it is stopped, the flood guard, a port in use, its freeze and thaw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console_capture.h"
#include "platform/win32/win32_processes.h"
#include "stand_in_root.h"
// After windows.h (from the root's helpers), whose types it uses.
#include <tlhelp32.h>

#if defined(TAMIX_STANDIN_BIN)

namespace {

using namespace win32test;

class StandInServerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { StartWinsock(); }

    void SetUp() override {
        root_.Server("map-server.exe");
        port_ = FreePort();
        capture_ = platform::ConsoleCaptureFile(root_.Path().string() + "\\", "map-server.exe");
    }

    // Started in the root; 0 when it did not start.
    uint32_t Start() {
        const platform::SpawnResult result =
            processes_.Spawn((root_.Path() / "map-server.exe").string(), capture_);
        EXPECT_NE(result.Pid, 0u) << result.Error;
        root_.Track(result.Pid);
        return result.Pid;
    }
    bool Says(const std::string& text) {
        return WaitUntil([&] { return ReadAll(capture_).find(text) != std::string::npos; });
    }
    StandInRoot root_;
    uint16_t port_ = 0;
    std::string capture_;
    platform::Win32Processes processes_{""};
};

// Stat's inode is 0 for every file on Windows: the "each file once" of an import chain must not take
// the second file for the first, and a cycle must still end.
TEST_F(StandInServerTest, ReadsItsPortThroughAnImportChainThatEndsInACycle) {
    root_.Write("conf/map_athena.conf", "// first\r\nmap_port: 1\r\nimport: conf/b.conf\r\n");
    root_.Write("conf/b.conf", "import: conf/c.conf\r\n");
    root_.Write("conf/c.conf", "map_port: " + std::to_string(port_) + "\r\nimport: conf/map_athena.conf\r\n");
    ASSERT_NE(Start(), 0u);
    ASSERT_TRUE(Says("is ready (listening on 127.0.0.1:" + std::to_string(port_) + ")")) << ReadAll(capture_);
    EXPECT_TRUE(Connects(port_));
}

TEST_F(StandInServerTest, WithoutItsConfInItsWorkingDirectoryItSaysFileNotFoundAndEnds) {
    const uint32_t pid = Start();
    ASSERT_NE(pid, 0u);
    DWORD exitCode = 0;
    ASSERT_TRUE(EndedWithin(pid, kWaitMs, &exitCode));
    EXPECT_EQ(exitCode, 1u);
    EXPECT_NE(ReadAll(capture_).find("[Error]: File not found: conf/map_athena.conf"), std::string::npos);
}

TEST_F(StandInServerTest, APortInUseFailsTheBindWithCode10048) {
    root_.Write("conf/map_athena.conf", "map_port: " + std::to_string(port_) + "\r\n");
    const SOCKET holder = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in address = Loopback(port_);
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 5), 0);
    const uint32_t pid = Start();
    DWORD exitCode = 0;
    ASSERT_TRUE(EndedWithin(pid, kWaitMs, &exitCode));
    ::closesocket(holder);
    EXPECT_EQ(exitCode, 1u);
    const std::string text = ReadAll(capture_);
    EXPECT_NE(text.find("[Error]: bind failed on 127.0.0.1:" + std::to_string(port_)), std::string::npos)
        << text;
    EXPECT_NE(text.find("code 10048"), std::string::npos) << text;
}

TEST_F(StandInServerTest, AStoppedServerStillCompletesHandshakesOnItsBacklog) {
    root_.Write("conf/map_athena.conf", "map_port: " + std::to_string(port_) + "\r\n");
    const uint32_t pid = Start();
    ASSERT_TRUE(Says("is ready"));
    // Every thread suspended: the server takes nothing, the system queues what fits.
    std::vector<HANDLE> threads;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 thread{};
    thread.dwSize = sizeof thread;
    for (BOOL more = ::Thread32First(snapshot, &thread); more; more = ::Thread32Next(snapshot, &thread)) {
        if (thread.th32OwnerProcessID == pid) {
            if (const HANDLE handle = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, thread.th32ThreadID)) {
                ::SuspendThread(handle);
                threads.push_back(handle);
            }
        }
    }
    ::CloseHandle(snapshot);
    ASSERT_FALSE(threads.empty());
    std::vector<SOCKET> queued;
    for (int i = 0; i < 8; ++i) {
        if (const SOCKET s = Connect(port_, 500); s != INVALID_SOCKET) {
            queued.push_back(s);
        }
    }
    std::printf("%zu of 8 handshakes completed while the server was stopped\n", queued.size());
    EXPECT_GE(queued.size(), 5u);
    for (SOCKET s : queued) {
        ::closesocket(s);
    }
    for (HANDLE handle : threads) {
        ::ResumeThread(handle);
        ::CloseHandle(handle);
    }
}

TEST_F(StandInServerTest, AnAddressOpeningMoreThanTenConnectionsInThreeSecondsIsRefused) {
    root_.Write("conf/map_athena.conf", "map_port: " + std::to_string(port_) + "\r\n");
    ASSERT_NE(Start(), 0u);
    ASSERT_TRUE(Says("is ready"));
    // Paced, so the backlog of 5 never fills while the server takes them (a full one drops the
    // handshake); well within the 3 s all the same.
    std::vector<SOCKET> open;
    for (int i = 0; i < 10; ++i) {
        open.push_back(Connect(port_, 5000));
        ASSERT_NE(open.back(), INVALID_SOCKET);
        ::Sleep(20);
    }
    const SOCKET eleventh = Connect(port_, 5000);
    ASSERT_NE(eleventh, INVALID_SOCKET);  // the system completes it; the server closes it
    EXPECT_TRUE(ClosedByPeer(eleventh, 5000));
    EXPECT_TRUE(Says("[Warning]: connect_check: more than 10 connections from 127.0.0.1"));
    EXPECT_FALSE(ClosedByPeer(open.front(), 100));
    const SOCKET later = Connect(port_, 5000);
    EXPECT_TRUE(later == INVALID_SOCKET || ClosedByPeer(later, 5000)) << ReadAll(capture_);
    ::closesocket(later);
    ::closesocket(eleventh);
    for (SOCKET s : open) {
        ::closesocket(s);
    }
}

TEST_F(StandInServerTest, ItsFreezeEventClosesTheListenerAndItsThawEventOpensItAgain) {
    root_.Write("conf/map_athena.conf", "map_port: " + std::to_string(port_) + "\r\n");
    const uint32_t pid = Start();
    ASSERT_TRUE(Says("is ready"));
    ASSERT_TRUE(SignalStandIn(L"freeze", pid));
    ASSERT_TRUE(Says("Frozen: not accepting connections."));
    EXPECT_FALSE(Connects(port_));
    ASSERT_TRUE(SignalStandIn(L"thaw", pid));
    ASSERT_TRUE(Says("Thawed: accepting connections again."));
    EXPECT_TRUE(Connects(port_));
}

}  // namespace

#endif
