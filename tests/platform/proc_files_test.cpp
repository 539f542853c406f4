/*
 * Checks the parsing of a process's stat line from /proc on fixed texts, then ReadStat on the
 * running test itself.
 */
#include "platform/linux/proc_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using platform::procfs::ParseStat;

TEST(ProcStat, ReadsStateFlagsAndNiceBehindAnyComm) {
    struct Case {
        const char* line;
        const char* comm;
        char state;
        uint32_t flags;
        int nice;
    };
    // The comm may itself contain spaces and parentheses, so it ends at the last closing one: "7
    // (a) (b) c) R" yields "a) (b) c". Counting from the state behind it, flags is the 7th field
    // and nice the 17th.
    const Case cases[] = {
        {"42 (map-server) S 1 42 42 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 5 1000 10\n", "map-server", 'S',
         4194560, 0},
        {"7 (a) (b) c) R 1 7 7 0 -1 64 0 0 0 0 0 0 0 0 30 10 1 0 5 1000 10\n", "a) (b) c", 'R', 64, 10},
        {"9 (x y) Z 1 9 9 0 -1 0 0 0 0 0 0 0 0 0 10 -10 1 0\n", "x y", 'Z', 0, -10},
        {"2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 0 0 0 0 20 0 1 0\n", "kthreadd", 'S', 2129984, 0},
    };
    for (const auto& c : cases) {
        const auto stat = ParseStat(c.line);
        ASSERT_TRUE(stat) << c.line;
        EXPECT_EQ(stat->Comm, c.comm);
        EXPECT_EQ(stat->State, c.state);
        EXPECT_EQ(stat->Flags, c.flags);
        EXPECT_EQ(stat->Nice, c.nice);
    }
}

TEST(ProcStat, RefusesTextWithoutComm) {
    EXPECT_FALSE(ParseStat(""));
    EXPECT_FALSE(ParseStat("12 no parentheses"));
    EXPECT_FALSE(ParseStat("12 (open"));
}

TEST(ProcStat, ZombiesAndDeadProcessesAreGone) {
    EXPECT_TRUE(platform::procfs::IsGone('Z'));
    EXPECT_TRUE(platform::procfs::IsGone('X'));
    EXPECT_FALSE(platform::procfs::IsGone('S'));
    // D is an uninterruptible sleep: the process still exists.
    EXPECT_FALSE(platform::procfs::IsGone('D'));
}

TEST(ProcStat, ReadsTheTestProcessItself) {
    const auto self = platform::procfs::ReadStat(static_cast<uint32_t>(::getpid()));
    ASSERT_TRUE(self);
    // A process reading its own entry is running at that moment, hence R.
    EXPECT_EQ(self->State, 'R');
}

}  // namespace
