/*
 * Stores a growing list of 32-bit values in 4096-value chunks that stay where they are once
 * allocated. One index holds a pointer per chunk, so a row is found by shift and mask; a second
 * list records what was allocated, as a mapped region may supply many chunks but is freed once.
 * Both growth paths extend the two lists together with the capacity, which stays a whole number of
 * chunks. Room must exist before the size is set directly or pages are populated, whereas
 * appending makes its own.
 */
#include "log/LogColumn.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "common/MappedRegion.h"

// Log looks up "MAF" and "O2" among the drawn curves by exact title, so a changed spelling here
// would break table edits and hints.
const char* const kLogColumnTitles[kLogColumnCount] = {
    "Converter", "Marker",        "CorrectedTableOutput",
    "MAF",       "TPS",           "RpmPeriod",
    "O2",        "Corr",          "IAT",
    "ECT",       "IatCorrection", "EctCorrection",
    "O2SM",      "LogCorr"};

namespace {

constexpr size_t kChunkBytes = sizeof(int32_t) * LogColumn::kChunkSize;

// Rounds a region up to whole huge pages when that adds at most a sixteenth to it, so that
// huge pages back all of it without holding much more memory than asked.
size_t RegionBytes(size_t bytes) {
    // The mask rounds correctly only for a power of two.
    const size_t rounded = (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    return rounded - bytes <= bytes / 16 ? rounded : bytes;
}

}  // namespace

LogColumn::~LogColumn() {
    release();
}

// Room in the index for more chunks and one more block, so that recording new storage there
// cannot fail once it has been allocated.
void LogColumn::GrowIndex(int64_t chunks) {
    const size_t need = chunks_.size() + static_cast<size_t>(chunks);
    // At least doubling keeps one-chunk growth from reallocating the index each time.
    if (chunks_.capacity() < need) chunks_.reserve(std::max(need, 2 * chunks_.capacity()));
    if (blocks_.capacity() == blocks_.size())
        blocks_.reserve(std::max<size_t>(8, 2 * blocks_.size()));
}

void LogColumn::AddChunk() {
    if (static_cast<int32_t>(chunks_.size()) >= kMaxChunks)
        throw std::length_error("The log is full");
    // Must precede the allocation: if a list failed to grow afterwards, the new memory would have
    // no owner.
    GrowIndex(1);
    void* data = ::operator new(kChunkBytes);
    blocks_.push_back({data, kChunkBytes, false});
    chunks_.push_back(static_cast<int32_t*>(data));
    capacity_ += kChunkSize;
}

void LogColumn::AddRegion(int64_t chunks, bool populate) {
    const size_t bytes = RegionBytes(static_cast<size_t>(chunks) * kChunkBytes);
    // Rounding up may yield more chunks than asked for; the extra ones become capacity, up to the
    // limit of 32-bit rows.
    chunks = std::min<int64_t>(bytes / kChunkBytes, kMaxChunks - int64_t(chunks_.size()));
    GrowIndex(chunks);
    // Faulted in at once unless the caller does: page by page faults cost more than reading
    // the file.
    auto* data =
        static_cast<int32_t*>(populate ? MapPopulatedRegion(bytes) : MapRegion(bytes, true));
    blocks_.push_back({data, bytes, true});
    for (int64_t k = 0; k < chunks; ++k) chunks_.push_back(data + k * kChunkSize);
    capacity_ += static_cast<int32_t>(chunks * kChunkSize);
}

void LogColumn::Append(const int32_t* values, int32_t count) {
    while (count > 0) {
        if (size_ == capacity_) AddChunk();
        // With 4090 values held and 10 to add, 6 fill the chunk and the next pass puts 4 in a new
        // one.
        const int32_t room = kChunkSize - (size_ & kChunkMask);
        const int32_t n = std::min(room, count);
        std::memcpy(&chunks_[size_ >> kChunkShift][size_ & kChunkMask], values,
                    sizeof(int32_t) * n);
        size_ += n;
        values += n;
        count -= n;
    }
}

void LogColumn::ResizeForOverwrite(int32_t n) {
    if (n > capacity_) throw std::length_error("Past the room reserved");
    size_ = n;
}

bool LogColumn::PopulateRows(int32_t first, int32_t count) {
    // Adjacent chunks of one region are populated in one call.
    char* run = nullptr;
    size_t runBytes = 0;
    for (int32_t row = first; row < first + count;) {
        const int32_t n = std::min(kChunkSize - (row & kChunkMask), first + count - row);
        char* at = reinterpret_cast<char*>(ValuesFrom(row));
        if (run && run + runBytes == at) {
            runBytes += sizeof(int32_t) * n;
        } else {
            // A gap in the addresses ends the run; on failure, runs populated earlier stay so.
            if (run && !PopulateRegion(run, runBytes)) return false;
            run = at;
            runBytes = sizeof(int32_t) * n;
        }
        row += n;
    }
    return !run || PopulateRegion(run, runBytes);
}

void LogColumn::CopyOut(int32_t first, int32_t count, int32_t* out) const {
    int32_t row = first;
    const int32_t end = first + count;
    // For 100 rows held, a request for 20 from row 90 copies 10 and zeroes 10; a start past the
    // end zeroes all.
    const int32_t held = std::min(end, size_);
    while (row < held) {
        const int32_t n = std::min(kChunkSize - (row & kChunkMask), held - row);
        std::memcpy(out, &chunks_[row >> kChunkShift][row & kChunkMask], sizeof(int32_t) * n);
        out += n;
        row += n;
    }
    if (row < end) std::memset(out, 0, sizeof(int32_t) * (end - row));
}

void LogColumn::reserve(int64_t n, bool populate) {
    if (n > kMaxSize) throw std::length_error("The log is too long");
    // Rounds up to whole chunks: 5000 values with 4096 in place need one more. Enough room gives
    // zero or less.
    const int64_t missing = (n - capacity_ + kChunkSize - 1) / kChunkSize;
    if (missing <= 0) return;
    if (static_cast<size_t>(missing) * kChunkBytes >= kHugePageBytes)
        AddRegion(missing, populate);
    else
        while (capacity_ < n) AddChunk();
}

void LogColumn::release() {
    for (const Block& block : blocks_) {
        if (block.Mapped)
            UnmapRegion(block.Data, block.Bytes);
        else
            ::operator delete(block.Data);
    }
    // Swapping with empty vectors frees their memory too, which clearing them would keep.
    std::vector<Block>().swap(blocks_);
    std::vector<int32_t*>().swap(chunks_);
    size_ = 0;
    capacity_ = 0;
}

// Moves rest on this: after a move assignment the source holds the target's former storage.
void LogColumn::swap(LogColumn& other) noexcept {
    chunks_.swap(other.chunks_);
    blocks_.swap(other.blocks_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
}

size_t LogColumn::MemoryBytes() const {
    size_t bytes = chunks_.capacity() * sizeof(chunks_[0]) + blocks_.capacity() * sizeof(Block);
    for (const Block& block : blocks_) bytes += block.Bytes;
    return bytes;
}
