#include "platform/resident_pages.h"

#include "support/temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBytes = 4u << 20;

// The resident kilobytes of the mapping that starts at `at`, from the process's own view.
long ResidentKb(const void* at) {
    std::ifstream smaps("/proc/self/smaps");
    char start[32];
    std::snprintf(start, sizeof start, "%llx-",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(at)));
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        if (line.rfind(start, 0) == 0) {
            inside = true;
        } else if (inside && line.rfind("Rss:", 0) == 0) {
            return std::strtol(line.c_str() + 4, nullptr, 10);
        }
    }
    return -1;
}

class ResidentPages : public ::testing::Test {
  protected:
    void TearDown() override {
        for (auto& [at, size] : maps_) {
            ::munmap(at, size);
        }
    }
    // A file of this test alone, so no other process shares its pages.
    char* MapNewFile(const char* name, int prot) {
        std::vector<char> bytes(kBytes);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(i * 7 + 3);
        }
        const std::string path = folder_.File(name);
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        ::fsync(fd);  // the kernel drops clean pages only, as a library's are
        void* at = ::mmap(nullptr, kBytes, prot, MAP_PRIVATE, fd, 0);
        ::close(fd);
        EXPECT_NE(at, MAP_FAILED);
        maps_.emplace_back(at, kBytes);
        return static_cast<char*>(at);
    }
    static bool HoldsPattern(const char* at, std::size_t from) {
        for (std::size_t i = from; i < kBytes; i += 4096) {
            if (at[i] != static_cast<char>(i * 7 + 3)) {
                return false;
            }
        }
        return true;
    }

    TempFolder folder_;
    std::vector<std::pair<void*, std::size_t>> maps_;
};

TEST_F(ResidentPages, ReadOnlyFilePagesGoAndComeBackUnchangedWhileWrittenPagesStay) {
    const char* readOnly = MapNewFile("library", PROT_READ);
    char* written = MapNewFile("data", PROT_READ | PROT_WRITE);
    ASSERT_TRUE(HoldsPattern(readOnly, 0));  // touches every page
    for (std::size_t i = 0; i < kBytes; i += 4096) {
        written[i] = 'w';
    }
    const long before = ResidentKb(readOnly);
    ASSERT_GE(before, static_cast<long>(kBytes / 1024) * 9 / 10);

    if (platform::ReleaseStartUpPages() == 0) {
        GTEST_SKIP() << "this kernel cannot page out";
    }
    const long after = ResidentKb(readOnly);
    EXPECT_LT(after, before / 4) << "read-only file pages of this process alone are handed back";
    EXPECT_TRUE(HoldsPattern(readOnly, 0)) << "a page needed again reads the file's bytes";
    EXPECT_EQ(ResidentKb(written), static_cast<long>(kBytes / 1024)) << "a writable mapping is left alone";
    for (std::size_t i = 0; i < kBytes; i += 4096) {
        ASSERT_EQ(written[i], 'w') << "a modified page is never lost, at " << i;
    }
}

// What the kernel will not page out (here pages another mapping shares, as a library's are shared
// with other programs) is unmapped all the same and comes back a page at a time; a read-only mapping
// with pages this process changed before it became read-only (a library's relocations) keeps them.
TEST_F(ResidentPages, SharedPagesComeBackOneAtATimeAndRelocatedPagesStay) {
    const char* shared = MapNewFile("shared-library", PROT_READ);
    const std::string path = folder_.File("shared-library");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    void* other = ::mmap(nullptr, kBytes, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(other, MAP_FAILED);
    maps_.emplace_back(other, kBytes);
    ASSERT_TRUE(HoldsPattern(shared, 0));
    ASSERT_TRUE(HoldsPattern(static_cast<const char*>(other), 0));
    char* relocated = MapNewFile("relocated", PROT_READ | PROT_WRITE);
    for (std::size_t i = 0; i < kBytes; i += 4096) {
        relocated[i] = 'r';
    }
    ASSERT_EQ(::mprotect(relocated, kBytes, PROT_READ), 0);

    if (platform::ReleaseStartUpPages() == 0) {
        GTEST_SKIP() << "this kernel cannot page out";
    }
    EXPECT_LT(ResidentKb(shared), static_cast<long>(kBytes / 1024) / 4);
    EXPECT_EQ(shared[kBytes / 2], static_cast<char>((kBytes / 2) * 7 + 3));
    EXPECT_LE(ResidentKb(shared), 8) << "one page touched, not the pages around it";
    for (std::size_t i = 0; i < kBytes; i += 4096) {
        ASSERT_EQ(relocated[i], 'r') << "a changed page of a read-only mapping is never lost, at " << i;
    }
}

// The heaps malloc keeps, as it reports them.
int HeapCount() {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&text, &size);
    ::malloc_info(0, out);
    std::fclose(out);
    int count = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) {
        ++count;
    }
    std::free(text);
    return count;
}

// Threads that allocate while others do add no heap of their own, so none is left when they end.
TEST(SharedHeap, ThreadsStartedAfterwardsAddNoHeap) {
    platform::ShareOneHeap();
    const int before = HeapCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i) {
                std::free(std::malloc(64 + i));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(HeapCount(), before);
}

// The resident kilobytes of the main heap.
long HeapResidentKb() {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        if (line.find(" [heap]") != std::string::npos) {
            inside = true;
        } else if (inside && line.rfind("Rss:", 0) == 0) {
            return std::strtol(line.c_str() + 4, nullptr, 10);
        }
    }
    return -1;
}

// Free pages inside the heap, below a block still held, go back; the held blocks keep their bytes.
TEST(SharedHeap, TrimmingGivesBackTheFreePagesInsideTheHeap) {
    std::vector<char*> blocks;
    for (int i = 0; i < 4096; ++i) {
        blocks.push_back(static_cast<char*>(std::malloc(1000)));
        std::memset(blocks.back(), i & 0x7f, 1000);
    }
    char* const last = static_cast<char*>(std::malloc(1000));  // keeps the freed ones from the top
    std::memset(last, 'z', 1000);
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        std::free(blocks[i]);
    }
    const long before = HeapResidentKb();
    if (before < 0) {
        GTEST_SKIP() << "no [heap] mapping";
    }
    platform::TrimHeap();
    EXPECT_LT(HeapResidentKb(), before - 2000);
    EXPECT_EQ(blocks[0][999], 0);
    EXPECT_EQ(last[999], 'z');
    std::free(blocks[0]);
    std::free(last);
}

}  // namespace
