#pragma once
#include "platform/memory_status.h"

namespace tamix::testing {

// Memory figures a test sets in megabytes; every read is counted.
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
    platform::MemoryFigures Figures;
    int Reads = 0;
};

}  // namespace tamix::testing
