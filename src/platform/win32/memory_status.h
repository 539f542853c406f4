#pragma once
#include <memory>

#include "platform/memory_status.h"

namespace platform {

// GlobalMemoryStatusEx, afresh on every Read(): physical memory, and the page file's figures (the
// commit limit and what is left of it) as swap. All zero when the call fails.
class Win32MemoryStatus : public MemoryStatus {
  public:
    MemoryFigures Read() override;
};

std::unique_ptr<MemoryStatus> MakeWin32MemoryStatus();

}  // namespace platform
