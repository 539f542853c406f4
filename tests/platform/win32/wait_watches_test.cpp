#include "platform/win32/wait_watches.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "controls/scheduler.h"

namespace {

base::Waitable WaitableOf(HANDLE handle) {
    return base::Waitable(reinterpret_cast<std::intptr_t>(handle));
}

TEST(WaitForWatches, ServesTheSignalledHandleOnlyAndTimesOutWhenNoneIs) {
    controls::ManualScheduler scheduler;
    HANDLE quiet = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE ready = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::vector<int> served;
    scheduler.Watch(WaitableOf(quiet), [&] { served.push_back(1); });
    scheduler.Watch(WaitableOf(ready), [&] { served.push_back(2); });

    EXPECT_EQ(platform::WaitForWatches(scheduler, 20), platform::WatchWake::Timeout);
    ::SetEvent(ready);
    EXPECT_EQ(platform::WaitForWatches(scheduler, 1000), platform::WatchWake::Served);
    EXPECT_EQ(served, std::vector<int>{2});
    // Auto-reset: the wait took the signal.
    EXPECT_EQ(platform::WaitForWatches(scheduler, 20), platform::WatchWake::Timeout);

    scheduler.Unwatch(WaitableOf(quiet));
    scheduler.Unwatch(WaitableOf(ready));
    ::CloseHandle(quiet);
    ::CloseHandle(ready);
}

TEST(WaitForWatches, AHandleClosedUnderItsWatchIsToldClosedOnceAndDropped) {
    controls::ManualScheduler scheduler;
    HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::vector<controls::Readiness> told;
    scheduler.Watch(WaitableOf(event), controls::Readiness::Readable,
                    [&](controls::Readiness happened) { told.push_back(happened); });
    ::CloseHandle(event);

    EXPECT_EQ(platform::WaitForWatches(scheduler, 1000), platform::WatchWake::Served);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(controls::Has(told[0], controls::Readiness::Closed));
    EXPECT_FALSE(scheduler.Watched(WaitableOf(event)));
}

TEST(WaitForWatches, WindowMessagesEndTheWaitWhenAsked) {
    controls::ManualScheduler scheduler;
    ::PostThreadMessageW(::GetCurrentThreadId(), WM_APP, 0, 0);
    EXPECT_EQ(platform::WaitForWatches(scheduler, 1000, true), platform::WatchWake::Messages);
    MSG message;
    EXPECT_TRUE(::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
}

}  // namespace
