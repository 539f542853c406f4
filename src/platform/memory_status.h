#pragma once
#include <cstdint>

namespace platform {

struct MemoryFigures {
    uint64_t AvailPhys = 0, TotalPhys = 0, AvailSwap = 0, TotalSwap = 0;  // bytes
};

class MemoryStatus {
  public:
    virtual ~MemoryStatus() = default;
    virtual MemoryFigures Read() = 0;
};

}  // namespace platform
