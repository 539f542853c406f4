#include "platform/win32/memory_status.h"

#include <windows.h>

namespace platform {

MemoryFigures Win32MemoryStatus::Read() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    MemoryFigures figures;
    if (::GlobalMemoryStatusEx(&status)) {
        figures.AvailPhys = status.ullAvailPhys;
        figures.TotalPhys = status.ullTotalPhys;
        figures.AvailSwap = status.ullAvailPageFile;
        figures.TotalSwap = status.ullTotalPageFile;
    }
    return figures;
}

std::unique_ptr<MemoryStatus> MakeWin32MemoryStatus() {
    return std::make_unique<Win32MemoryStatus>();
}

}  // namespace platform
