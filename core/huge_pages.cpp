#include "core/huge_pages.h"

#include <cstdint>
#include <mutex>

#ifdef __linux__
#include <sys/mman.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace zephlow {

void adviseHugePages([[maybe_unused]] void *data, [[maybe_unused]] size_t size)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    const uintptr_t start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (start + size) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

void releaseUnusedPages([[maybe_unused]] void *data, [[maybe_unused]] size_t size)
{
#ifdef MADV_DONTNEED
    constexpr uintptr_t kPage = 4096;
    const uintptr_t start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t begin = (start + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (start + size) & ~(kPage - 1);
    if (end <= begin)
        return;
#ifdef MADV_NOHUGEPAGE
    madvise(reinterpret_cast<void *>(begin), end - begin, MADV_NOHUGEPAGE);
#endif
    madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED);
#endif
}

void releaseFreeMemory()
{
    // Under the address or thread checker the heap is the checker's: glibc's
    // own is set up by the first trim, and two first trims on two threads
    // race in that set-up (a fault inside glibc), for nothing to give back.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // One trim at a time: each walks every arena, a second would only wait.
    static std::mutex trimming;
    const std::lock_guard lock(trimming);
    malloc_trim(0);
#endif
}

void returnLargeBlocks()
{
#ifdef __GLIBC__
    // Setting the bound at all keeps the allocator from raising it.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

} // namespace zephlow
