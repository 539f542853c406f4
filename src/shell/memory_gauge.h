#pragma once
#include <string>

namespace platform {
class MemoryStatus;
}

namespace tamix {

// Free memory of the machine, physical memory and swap together, in megabytes. Every operation reads
// the memory status afresh, once: the derived figures and the caption come from one reading.
// Figures are 64-bit, so machines with more than 2 GiB read correctly.
class MemoryGauge {
  public:
    explicit MemoryGauge(platform::MemoryStatus* status) : status_(status) {}

    double AvailPhysMB();
    double TotalPhysMB();
    double AvailPageFileMB();
    double TotalPageFileMB();
    double FreeMemoryMB();
    double TotalMemoryMB();
    // Whole-number percentage; 0 when the machine reports no memory at all.
    double FreePercent();

    // The PMemory caption, e.g. "45% (1234.57 MB)".
    std::string Caption();

  private:
    platform::MemoryStatus* status_;
};

// bytes / 1024 / 1024, to the nearest hundredth.
double ToMegabytes(double bytes);

}  // namespace tamix
