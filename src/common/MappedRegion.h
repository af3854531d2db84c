#pragma once
// Anonymous memory mapped from the system for large stores. A region for huge pages starts on a
// 2 MiB boundary and is offered for transparent huge pages, so that filling it at once takes one
// page fault per 2 MiB instead of one per 4 KiB; where the system has no huge pages the advice
// is ignored and nothing else changes.
#include <cstddef>

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Maps a region whose pages come as they are first touched, in huge pages or only in small ones.
// Throws std::bad_alloc when the address space cannot be had.
void* MapRegion(std::size_t bytes, bool hugePages);
// Faults a mapped range in at once; false when the system has not the memory for it.
bool PopulateRegion(void* data, std::size_t bytes);
// Maps a region for huge pages and faults it in at once (throws std::bad_alloc when the memory
// cannot be had).
void* MapPopulatedRegion(std::size_t bytes);
void UnmapRegion(void* data, std::size_t bytes);
