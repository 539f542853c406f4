#include "platform/resident_pages.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#ifndef MADV_PAGEOUT
#define MADV_PAGEOUT 21  // Linux 5.4
#endif

namespace platform {

void TrimHeap() {
    ::malloc_trim(0);
}

void ShareOneHeap() {
    ::mallopt(M_ARENA_MAX, 1);
}

std::size_t ReleaseStartUpPages() {
    ::malloc_trim(0);
    // smaps, for each mapping's count of private copies; all read first, since the advice below can
    // merge or split mappings and the file would then skip lines of the ones after.
    std::FILE* maps = std::fopen("/proc/self/smaps", "re");
    if (maps == nullptr) {
        return 0;
    }
    struct Range {
        std::uintptr_t start;
        std::size_t size;
        bool copies;  // holds pages this process modified (relocations): those must stay
    };
    std::vector<Range> ranges;
    bool wanted = false;
    char line[4096 + 128];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        char perms[5] = {};
        int pathAt = 0;
        unsigned long long anonymousKb = 0;
        if (std::sscanf(line, "%llx-%llx %4s %*s %*s %*s %n", &start, &end, perms, &pathAt) >= 3 &&
            pathAt > 0) {
            // Only files: anonymous memory, the stack and the kernel's own pages ([vdso] …) stay.
            // Writable mappings stay too: their modified pages would only move to swap.
            wanted = line[pathAt] == '/' && perms[1] != 'w' && end > start;
            if (wanted) {
                ranges.push_back(
                    {static_cast<std::uintptr_t>(start), static_cast<std::size_t>(end - start), true});
            }
        } else if (wanted && std::sscanf(line, "Anonymous: %llu kB", &anonymousKb) == 1) {
            ranges.back().copies = anonymousKb != 0;
        }
    }
    std::fclose(maps);
    std::size_t offered = 0;
    for (const Range& range : ranges) {
        void* const at = reinterpret_cast<void*>(range.start);
        // Refused for a kernel without it or a mapping it does not apply to (locked, device memory).
        if (::madvise(at, range.size, MADV_PAGEOUT) != 0) {
            continue;
        }
        // What the kernel kept (pages in a large folio of the page cache, shared ones) is still
        // mapped: unmapped here, it stays in the page cache for whoever needs it, and comes back on
        // the next touch. Never where the mapping holds private copies: those would be lost.
        if (!range.copies) {
            ::madvise(at, range.size, MADV_DONTNEED);
        }
        // What the idle loop touches again then comes back a page at a time, not with the fifteen
        // around each page that a fault maps by default: its few scattered code pages would otherwise
        // bring back most of a library. Past start-up nothing here is read in sequence.
        ::madvise(at, range.size, MADV_RANDOM);
        offered += range.size;
    }
    return offered;
}

}  // namespace platform
