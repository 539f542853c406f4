#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/memory_status.h"

namespace platform {

// Parses the text of /proc/meminfo (values in kB) into byte counts. A kernel without MemAvailable
// gets MemFree + Buffers + Cached instead. Missing fields read as 0.
MemoryFigures ParseMeminfo(std::string_view text);

// The machine's memory status read from a meminfo file, afresh on every Read().
class ProcMeminfo : public MemoryStatus {
  public:
    explicit ProcMeminfo(std::string path = "/proc/meminfo");
    MemoryFigures Read() override;

  private:
    std::string path_;
};

std::unique_ptr<MemoryStatus> MakeLinuxMemoryStatus();

}  // namespace platform
