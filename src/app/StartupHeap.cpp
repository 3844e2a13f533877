#include "app/StartupHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace vesko {

namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;
// glibc's default top pad, restored after the start.
constexpr int kDefaultTopPad = 128 * 1024;

} // namespace

std::size_t reserveStartupHeap(std::size_t room)
{
    // Setting the top pad turns glibc's adaptive thresholds off, so they are fixed where the adaptive ones settle for
    // the largest blocks the application cycles through (full 1080×1920 frames, 8 MiB): such blocks stay on the heaps
    // and are reused instead of being mapped, touched and unmapped each time, and a heap keeps at most twice that
    // free at its top (the start's room included).
    mallopt(M_MMAP_THRESHOLD, int(16 * kMiB));
    mallopt(M_TRIM_THRESHOLD, int(32 * kMiB));
    mallopt(M_TOP_PAD, int(room));
    auto *const before = static_cast<char *>(sbrk(0));
    // One block larger than what is left at the top makes the heap grow by the block and the pad together; freed, it
    // joins the pad, which stays below the trim threshold. (Volatile: a compiler may drop a malloc freed unused.)
    void *volatile block = malloc(kMiB);
    free(block);
    auto *const after = static_cast<char *>(sbrk(0));
    if (before == reinterpret_cast<char *>(-1) || after <= before)
        return 0;
    const auto pageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(before) & ~(pageSize - 1);
    madvise(reinterpret_cast<void *>(start), std::uintptr_t(after) - start, MADV_HUGEPAGE);
    return std::size_t(after - before);
}

void endStartupHeap()
{
    mallopt(M_TOP_PAD, kDefaultTopPad);
}

} // namespace vesko
