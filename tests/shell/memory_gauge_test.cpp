#include "shell/memory_gauge.h"

#include <gtest/gtest.h>

#include "support/fake_memory.h"

namespace tamix {
namespace {

using testing::FakeMemory;

TEST(ToMegabytes, RoundsToTheNearestHundredth) {
    const struct {
        double bytes;
        double mb;
    } cases[] = {
        {0, 0},
        {1024.0 * 1024, 1},
        {1234.567 * 1024 * 1024, 1234.57},
        {1234.564 * 1024 * 1024, 1234.56},
        {5000, 0},     // 0.0048 MB
        {6000, 0.01},  // 0.0057 MB
        {64.0 * 1024 * 1024 * 1024, 65536},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ToMegabytes(c.bytes), c.mb) << c.bytes;
    }
}

TEST(MemoryGauge, TheWorkedExampleShowsFiftyPercent) {
    FakeMemory memory;
    memory.SetMB(256, 512, 512, 1024);
    MemoryGauge gauge(&memory);
    EXPECT_DOUBLE_EQ(gauge.FreeMemoryMB(), 768);
    EXPECT_DOUBLE_EQ(gauge.TotalMemoryMB(), 1536);
    EXPECT_DOUBLE_EQ(gauge.FreePercent(), 50);
    EXPECT_EQ(gauge.Caption(), "50% (768 MB)");
}

TEST(MemoryGauge, CaptionForms) {
    const struct {
        double availPhys, totalPhys, availSwap, totalSwap;
        const char* caption;
    } cases[] = {
        {44, 1000, 0, 0, "4% (44 MB)"},                // 4.4 % shows as 4
        {1234.57, 2743.49, 0, 0, "45% (1234.57 MB)"},  // the caption's example
        {1234.5, 10000, 0, 0, "12% (1234.5 MB)"},      // no trailing zero
        {0, 0, 0, 0, "0% (0 MB)"},                     // nothing readable: no division by zero
        // Beyond the 32-bit counts: 48 GiB free of 64 GiB plus 8 GiB swap.
        {49152, 65536, 8192, 8192, "78% (57344 MB)"},
    };
    for (const auto& c : cases) {
        FakeMemory memory;
        memory.SetMB(c.availPhys, c.totalPhys, c.availSwap, c.totalSwap);
        EXPECT_EQ(MemoryGauge(&memory).Caption(), c.caption);
    }
}

TEST(MemoryGauge, EveryFigureReadsTheStatusAfresh) {
    FakeMemory memory;
    memory.SetMB(256, 512, 512, 1024);
    MemoryGauge gauge(&memory);
    gauge.AvailPhysMB();
    gauge.TotalPageFileMB();
    EXPECT_EQ(memory.Reads, 2);
    memory.SetMB(128, 512, 0, 1024);
    EXPECT_DOUBLE_EQ(gauge.FreeMemoryMB(), 128);
}

// A Mem tick reads /proc/meminfo once, and its percentage and megabytes come from that one reading.
TEST(MemoryGauge, OneReadingPerOperation) {
    FakeMemory memory;
    memory.SetMB(256, 512, 512, 1024);
    MemoryGauge gauge(&memory);
    const struct {
        const char* name;
        double (MemoryGauge::*figure)();
    } derived[] = {{"FreeMemoryMB", &MemoryGauge::FreeMemoryMB},
                   {"TotalMemoryMB", &MemoryGauge::TotalMemoryMB},
                   {"FreePercent", &MemoryGauge::FreePercent}};
    for (const auto& d : derived) {
        memory.Reads = 0;
        (gauge.*d.figure)();
        EXPECT_EQ(memory.Reads, 1) << d.name;
    }
    memory.Reads = 0;
    EXPECT_EQ(gauge.Caption(), "50% (768 MB)");
    EXPECT_EQ(memory.Reads, 1);
}

TEST(MemoryGauge, NoMemoryServiceReadsZero) {
    MemoryGauge gauge(nullptr);
    EXPECT_EQ(gauge.Caption(), "0% (0 MB)");
}

}  // namespace
}  // namespace tamix
