/*
 * Maps private anonymous memory, either in small pages or aligned for huge ones, and can fault it
 * in before handing it out. The madvise results for page size are ignored, since they only tune
 * the mapping.
 */
#include "common/MappedRegion.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <new>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

void* MapRegion(std::size_t bytes, bool hugePages) {
    if (!hugePages) {
        void* region =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (region == MAP_FAILED) throw std::bad_alloc();
        madvise(region, bytes, MADV_NOHUGEPAGE);  // also where huge pages are the default
        return region;
    }
    // One huge page more than asked for leaves room to move the start up to a 2 MiB boundary. For
    // 4 MiB mapped at 3 MiB, the mapping runs to 9 MiB, the region becomes 4 to 8 MiB, and 1 MiB
    // is given back at each end.
    const std::size_t mapped = bytes + kHugePageBytes;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const std::size_t tail = start + mapped - (aligned + bytes);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    void* region = reinterpret_cast<void*>(aligned);
    madvise(region, bytes, MADV_HUGEPAGE);
    return region;
}

// A system without the call faults lazily; only a lack of memory counts as failure.
bool PopulateRegion(void* data, std::size_t bytes) {
    return madvise(data, bytes, MADV_POPULATE_WRITE) == 0 || errno != ENOMEM;
}

void* MapPopulatedRegion(std::size_t bytes) {
    void* region = MapRegion(bytes, true);
    if (!PopulateRegion(region, bytes)) {
        // The caller gets no pointer when this throws, so the region has to go back here.
        UnmapRegion(region, bytes);
        throw std::bad_alloc();
    }
    return region;
}

void UnmapRegion(void* data, std::size_t bytes) {
    munmap(data, bytes);
}
