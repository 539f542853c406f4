#include "platform/resident_pages.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#ifndef MADV_PAGEOUT
#define MADV_PAGEOUT 21  // Linux 5.4
#endif

namespace platform {

std::size_t ReleaseStartUpPages() {
    ::malloc_trim(0);
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr) {
        return 0;
    }
    std::size_t offered = 0;
    char line[4096 + 128];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        char perms[5] = {};
        int pathAt = 0;
        if (std::sscanf(line, "%llx-%llx %4s %*s %*s %*s %n", &start, &end, perms, &pathAt) < 3 ||
            pathAt == 0) {
            continue;
        }
        // Only files: anonymous memory, the stack and the kernel's own pages ([vdso] …) stay. Writable
        // mappings stay too: their modified pages would only move to swap.
        if (line[pathAt] != '/' || perms[1] == 'w' || end <= start) {
            continue;
        }
        // Refused for a kernel without it or a mapping it does not apply to (locked, device memory).
        if (::madvise(reinterpret_cast<void*>(static_cast<std::uintptr_t>(start)), end - start,
                      MADV_PAGEOUT) != 0) {
            continue;
        }
        offered += end - start;
    }
    std::fclose(maps);
    return offered;
}

}  // namespace platform
