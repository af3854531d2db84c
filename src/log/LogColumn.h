#pragma once
// One column of the engine log: signed 32-bit values in fixed-size chunks, so that growing the
// column never moves the values already stored and an append costs the same at any length.
// Chunks come one at a time while a run grows the column; a reservation of known size (a file
// load) takes them from one region of exactly that size.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/TelemetrySink.h"

class LogColumn {
public:
    static constexpr int kChunkShift = 12;
    static constexpr int32_t kChunkSize = 1 << kChunkShift;  // 4096 values, 16 KB
    static constexpr int32_t kChunkMask = kChunkSize - 1;
    // Row indices are 32-bit: the last chunk that still fits them.
    static constexpr int32_t kMaxChunks = INT32_MAX / kChunkSize;
    static constexpr int64_t kMaxSize = int64_t{kMaxChunks} * kChunkSize;

    LogColumn() = default;
    ~LogColumn();
    LogColumn(const LogColumn&) = delete;
    LogColumn& operator=(const LogColumn&) = delete;
    LogColumn(LogColumn&& other) noexcept { swap(other); }
    LogColumn& operator=(LogColumn&& other) noexcept {
        swap(other);
        return *this;
    }

    int32_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    int32_t operator[](int32_t i) const { return chunks_[i >> kChunkShift][i & kChunkMask]; }
    int32_t& operator[](int32_t i) { return chunks_[i >> kChunkShift][i & kChunkMask]; }

    void push_back(int32_t value) {
        if (size_ == capacity_) AddChunk();
        chunks_[size_ >> kChunkShift][size_ & kChunkMask] = value;
        ++size_;
    }

    // Appends count values at once.
    void Append(const int32_t* values, int32_t count);
    // Holds n values, n at most the room reserved; values past the old size are for the caller
    // to write (throws std::length_error beyond the room).
    void ResizeForOverwrite(int32_t n);
    // Faults in at once the storage of rows [first, first + count); false when the system has
    // not the memory for it.
    bool PopulateRows(int32_t first, int32_t count);
    // The values from row on to the end of its chunk; the caller touches only rows below size().
    const int32_t* ValuesFrom(int32_t row) const {
        return &chunks_[row >> kChunkShift][row & kChunkMask];
    }
    int32_t* ValuesFrom(int32_t row) { return &chunks_[row >> kChunkShift][row & kChunkMask]; }
    // Copies count values from row first on into out; rows the column does not hold read as 0.
    void CopyOut(int32_t first, int32_t count, int32_t* out) const;
    // Allocates room for n values in all (throws std::length_error beyond kMaxSize,
    // std::bad_alloc when the memory cannot be had). Without populate, a large reservation's
    // pages come as they are first touched or populated (PopulateRows).
    void reserve(int64_t n, bool populate = true);
    // Empties the column; its memory stays for the next rows.
    void clear() { size_ = 0; }
    // Empties the column and gives its memory back.
    void release();
    void swap(LogColumn& other) noexcept;

    // Bytes held by the column's storage.
    size_t MemoryBytes() const;

private:
    // Storage owned by the column: one chunk, or a mapped region of several.
    struct Block {
        void* Data;
        size_t Bytes;
        bool Mapped;
    };

    void GrowIndex(int64_t chunks);
    void AddChunk();
    void AddRegion(int64_t chunks, bool populate);

    std::vector<int32_t*> chunks_;
    std::vector<Block> blocks_;
    int32_t size_ = 0;
    int32_t capacity_ = 0;
};

using LogColumns = std::array<LogColumn, kLogColumnCount>;
using LogRow = std::array<int32_t, kLogColumnCount>;

// The columns' names, also the titles of their chart series.
extern const char* const kLogColumnTitles[kLogColumnCount];
