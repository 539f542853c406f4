// The console control handler and the session's end, delivered by direct calls: nothing delivers
// console control events to a program without a console of its own (a test run, Wine).
#include "platform/win32/console_control.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

namespace {

HANDLE HandleOf(base::Waitable waitable) {
    return reinterpret_cast<HANDLE>(waitable.SystemHandle());
}

bool Signalled(platform::ConsoleControlSignals& signals, DWORD ms) {
    return ::WaitForSingleObject(HandleOf(signals.Waitable()), ms) == WAIT_OBJECT_0;
}

TEST(ConsoleControlSignals, CtrlCAndCtrlBreakAreATerminationTakenAtOnce) {
    platform::ConsoleControlSignals signals;
    EXPECT_FALSE(Signalled(signals, 0));
    for (const DWORD type : {CTRL_C_EVENT, CTRL_BREAK_EVENT}) {
        EXPECT_TRUE(signals.Deliver(type));
        EXPECT_TRUE(Signalled(signals, 0)) << type;
        EXPECT_FALSE(Signalled(signals, 0)) << "auto-reset";
        EXPECT_TRUE(signals.Drain().termination);
        EXPECT_FALSE(signals.Drain().termination);
    }
    EXPECT_FALSE(signals.Deliver(12345));  // not ours: the next handler's
}

// Windows ends the process when the handler returns: it holds on until the run is over.
TEST(ConsoleControlSignals, CloseLogoffAndShutdownWaitForTheRunsEnd) {
    for (const DWORD type : {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
        platform::ConsoleControlSignals signals;
        std::atomic<bool> returned{false};
        std::thread handler([&] {
            EXPECT_TRUE(signals.Deliver(type));
            returned = true;
        });
        ASSERT_TRUE(Signalled(signals, 2000)) << type;
        EXPECT_TRUE(signals.Drain().termination);
        ::Sleep(100);
        EXPECT_FALSE(returned) << "waits while the servers are stopped";
        const ULONGLONG done = ::GetTickCount64();
        signals.Done();
        handler.join();
        EXPECT_LT(::GetTickCount64() - done, 1000u);
    }
}

TEST(ConsoleControlSignals, ARunThatDoesNotEndInTimeIsLeftAfterTheBound) {
    platform::ConsoleControlSignals signals(300);
    const ULONGLONG start = ::GetTickCount64();
    EXPECT_TRUE(signals.Deliver(CTRL_CLOSE_EVENT));
    const ULONGLONG took = ::GetTickCount64() - start;
    EXPECT_GE(took, 280u);
    EXPECT_LT(took, 1300u);
    // Within the few seconds Windows grants a closed console before it ends the process.
    EXPECT_LT(platform::ConsoleControlSignals::kEndBoundMs, 5000u);
}

// The session's end reaches the hidden window as the system sends it.
TEST(ConsoleControlSignals, TheSessionsEndIsATermination) {
    platform::ConsoleControlSignals signals;
    HWND window = static_cast<HWND>(signals.SessionWindow());
    if (window == nullptr) {
        GTEST_SKIP() << "no window can be made here";
    }
    EXPECT_EQ(::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    EXPECT_EQ(::SendMessageW(window, WM_ENDSESSION, FALSE, 0), 0);  // cancelled
    EXPECT_FALSE(Signalled(signals, 0));
    std::thread system([&] { ::SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF); });
    ASSERT_TRUE(Signalled(signals, 2000));
    EXPECT_TRUE(signals.Drain().termination);
    signals.Done();
    system.join();
}

}  // namespace
