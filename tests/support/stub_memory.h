#pragma once
#include "platform/memory_status.h"

namespace tamix::testing {

// A machine with fixed memory figures (512 MB of 1 GB free, no swap).
class StubMemory : public platform::MemoryStatus {
  public:
    platform::MemoryFigures Read() override { return Figures; }
    platform::MemoryFigures Figures{512ull << 20, 1024ull << 20, 0, 0};
};

}  // namespace tamix::testing
