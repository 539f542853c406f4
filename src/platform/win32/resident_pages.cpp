#include "platform/resident_pages.h"

#include <windows.h>
// After windows.h; version 2 names the kernel32 entry (no psapi library).
#define PSAPI_VERSION 2
#include <psapi.h>

namespace platform {

void TrimHeap() {
    ::HeapCompact(::GetProcessHeap(), 0);
}

// The process heap is already one for all threads.
void ShareOneHeap() {}

// Windows' form: the heap's free blocks go back, and the working set is trimmed, so the pages
// start-up touched leave memory until they are needed again (nothing is lost; a page is read back
// when touched). Returns the working set given up.
std::size_t ReleaseStartUpPages() {
    ::HeapCompact(::GetProcessHeap(), 0);
    PROCESS_MEMORY_COUNTERS before{};
    before.cb = sizeof(before);
    const bool measured = ::GetProcessMemoryInfo(::GetCurrentProcess(), &before, sizeof(before)) != FALSE;
    if (!::SetProcessWorkingSetSize(::GetCurrentProcess(), static_cast<SIZE_T>(-1),
                                    static_cast<SIZE_T>(-1))) {
        return 0;
    }
    PROCESS_MEMORY_COUNTERS after{};
    after.cb = sizeof(after);
    if (!measured || !::GetProcessMemoryInfo(::GetCurrentProcess(), &after, sizeof(after)) ||
        after.WorkingSetSize > before.WorkingSetSize) {
        return 0;
    }
    return before.WorkingSetSize - after.WorkingSetSize;
}

}  // namespace platform
