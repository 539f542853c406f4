#pragma once
#include "platform/memory_status.h"

namespace tamix::testing {

// Memory figures a test sets in megabytes, 512 MB of 1 GB free and no swap until it does; every read
// is counted.
class FakeMemory : public platform::MemoryStatus {
  public:
    platform::MemoryFigures Read() override {
        ++Reads;
        return Figures;
    }
    void SetMB(double availPhys, double totalPhys, double availSwap, double totalSwap) {
        auto bytes = [](double mb) { return static_cast<uint64_t>(mb * 1024.0 * 1024.0); };
        Figures = {bytes(availPhys), bytes(totalPhys), bytes(availSwap), bytes(totalSwap)};
    }
    platform::MemoryFigures Figures{512ull << 20, 1024ull << 20, 0, 0};
    int Reads = 0;
};

}  // namespace tamix::testing
