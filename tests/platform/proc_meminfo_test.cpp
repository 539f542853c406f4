#include "platform/linux/proc_meminfo.h"

#include <gtest/gtest.h>

namespace tamix {
namespace {

TEST(ParseMeminfo, ReadsTheFourFiguresInBytes) {
    const char* text =
        "MemTotal:       16318480 kB\n"
        "MemFree:         1000000 kB\n"
        "MemAvailable:    8000000 kB\n"
        "Buffers:          200000 kB\n"
        "Cached:          3000000 kB\n"
        "SwapCached:            0 kB\n"
        "SwapTotal:       2097148 kB\n"
        "SwapFree:        2000000 kB\n";
    const platform::MemoryFigures f = platform::ParseMeminfo(text);
    EXPECT_EQ(f.TotalPhys, 16318480ull * 1024);
    EXPECT_EQ(f.AvailPhys, 8000000ull * 1024);
    EXPECT_EQ(f.TotalSwap, 2097148ull * 1024);
    EXPECT_EQ(f.AvailSwap, 2000000ull * 1024);
}

TEST(ParseMeminfo, OldKernelsWithoutMemAvailableAndBrokenLines) {
    const char* text =
        "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 20 kB\nCached: 30 kB\nSwapTotal: x kB\n"
        "SwapFreeX: 5 kB\ngarbage\n\n";
    const platform::MemoryFigures f = platform::ParseMeminfo(text);
    EXPECT_EQ(f.AvailPhys, 150ull * 1024);
    EXPECT_EQ(f.TotalSwap, 0u);
    EXPECT_EQ(f.AvailSwap, 0u);
    EXPECT_EQ(platform::ParseMeminfo("").TotalPhys, 0u);
}

TEST(ProcMeminfo, ReadsThisMachine) {
    platform::ProcMeminfo status;
    const platform::MemoryFigures f = status.Read();
    EXPECT_GT(f.TotalPhys, 0u);
    EXPECT_LE(f.AvailPhys, f.TotalPhys);
    EXPECT_EQ(platform::ProcMeminfo("/nonexistent/meminfo").Read().TotalPhys, 0u);
}

}  // namespace
}  // namespace tamix
