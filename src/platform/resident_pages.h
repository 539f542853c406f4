#pragma once
#include <cstddef>

namespace platform {

// Start-up touches much that the idle loop never needs again: the dynamic linker's symbol and
// relocation tables, the libraries' initialisation, the readers of the settings and the
// configuration, the building of the window. Hands those pages back to the kernel: free heap pages,
// and the pages of read-only file mappings that only this process maps (the kernel keeps pages other
// processes share, and a modified page is never dropped). Nothing is lost; a page needed later is
// read in again, from then on one page at a time (so the few pages the idle loop uses do not bring
// their neighbours back). Returns the bytes of the mappings offered; 0 where the system cannot do it.
std::size_t ReleaseStartUpPages();

// Hands the heap's free pages back to the kernel, and only those; for after a burst of allocations
// has ended. A freed page comes back when it is used again.
void TrimHeap();

// One heap for every thread the process starts from now on. A thread otherwise gets a heap of its own
// on its first allocation, and that heap's pages stay when the thread ends (Qt's painting pool starts
// and ends threads at every large fill). For a launcher that mostly waits, sharing costs nothing.
// Call it before any thread starts.
void ShareOneHeap();

// When the front ends call it: past the servers' start delays and first probes, so only a launcher
// that stays pays for it.
inline constexpr int kReleaseStartUpPagesAfterMs = 15000;

}  // namespace platform
