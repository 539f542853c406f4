#include "platform/linux/poll_watches.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "base/monotonic.h"
#include "controls/scheduler.h"

namespace platform {
namespace {

using controls::Readiness;

struct Pipe {
    Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0); }
    ~Pipe() {
        for (int fd : fds) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    base::Waitable ReadEnd() const { return base::Waitable(fds[0]); }
    base::Waitable WriteEnd() const { return base::Waitable(fds[1]); }
    int fds[2] = {-1, -1};
};

// The loop as console mode runs it, on the real clock: a call for later wakes it by itself, once,
// with nothing else to do, and not much later than asked.
TEST(PollWatchesTest, ACallForLaterWakesTheLoopOnceWhenItsTimeHasCome) {
    controls::Scheduler loop([] { return base::MonotonicMs(); });
    int calls = 0;
    loop.CallAfter(30, [&] { ++calls; });
    const auto started = std::chrono::steady_clock::now();
    while (calls == 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(5)) {
        const std::optional<int64_t> wait = loop.MsUntilNextDue();
        ASSERT_TRUE(wait.has_value());
        PollWatches(loop, static_cast<int>(*wait));
        loop.RunDue();
    }
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(calls, 1);
    // The loop's clock counts whole milliseconds, so the call may come up to one before 30 ms.
    EXPECT_GE(took, std::chrono::milliseconds(29));
    EXPECT_LT(took, std::chrono::seconds(1)) << "the loop slept past it";
    EXPECT_EQ(loop.MsUntilNextDue(), std::nullopt);
}

// Each watch is told what it waited for; one whose descriptor was closed under it is told once and
// dropped; nothing ready, nothing served.
TEST(PollWatchesTest, WatchesAreToldWhatCameAndAClosedOneIsDropped) {
    controls::ManualScheduler loop;
    Pipe data, output, closed;
    std::vector<Readiness> dataTold, outputTold, closedTold;
    loop.Watch(data.ReadEnd(), Readiness::Readable, [&](Readiness r) {
        dataTold.push_back(r);
        char byte;
        EXPECT_EQ(::read(data.fds[0], &byte, 1), 1);
    });
    loop.Watch(output.WriteEnd(), Readiness::Writable, [&](Readiness r) {
        outputTold.push_back(r);
        loop.Unwatch(output.WriteEnd());
    });
    EXPECT_TRUE(PollWatches(loop, 0));
    EXPECT_TRUE(outputTold == std::vector<Readiness>{Readiness::Writable});
    EXPECT_TRUE(dataTold.empty()) << "nothing to read yet";
    EXPECT_FALSE(PollWatches(loop, 0));

    ASSERT_EQ(::write(data.fds[1], "x", 1), 1);
    EXPECT_TRUE(PollWatches(loop, 1000));
    EXPECT_TRUE(dataTold == std::vector<Readiness>{Readiness::Readable});

    const base::Waitable gone = closed.ReadEnd();
    loop.Watch(gone, Readiness::Readable, [&](Readiness r) { closedTold.push_back(r); });
    ::close(closed.fds[0]);
    closed.fds[0] = -1;
    EXPECT_TRUE(PollWatches(loop, 0));
    EXPECT_FALSE(PollWatches(loop, 0));
    EXPECT_TRUE(closedTold == std::vector<Readiness>{Readiness::Closed});
    EXPECT_FALSE(loop.Watched(gone));
}

}  // namespace
}  // namespace platform
