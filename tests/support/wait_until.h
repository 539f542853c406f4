#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace tamix::testing {

// Polls `done` until it holds, at most timeoutMs (it is asked once more at the deadline). The pause
// between looks grows from 1 ms to 50 ms: a quick event is seen at once, a slow one costs little.
// The failure names `what` and the time waited, for ASSERT_TRUE/EXPECT_TRUE. Header only: the tests
// of the lower libraries use it without linking the launcher.
inline ::testing::AssertionResult WaitUntil(const std::function<bool()>& done, int timeoutMs,
                                            const std::string& what = "the condition") {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::milliseconds(1);
    while (!done()) {
        const auto now = Clock::now();
        if (now >= deadline) {
            if (done()) {
                break;
            }
            return ::testing::AssertionFailure()
                   << "waited " << std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count()
                   << " ms for " << what << " (at most " << timeoutMs << " ms)";
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    return ::testing::AssertionSuccess();
}

}  // namespace tamix::testing
