#pragma once
// A sequence of fixed-size slots held in blocks of 2 MiB that never move: growing maps one more
// block and copies nothing, so an append costs the same at any length. Holds at most kMaxSlots
// slots; the index of blocks is fixed in size, so no append ever reallocates it either.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "common/MappedRegion.h"

template <typename T, std::size_t kMaxSlots>
class SlotBlocks {
    static_assert(std::is_trivially_copyable_v<T>, "slots are copied as bytes");

public:
    static constexpr std::size_t kBlockBytes = kHugePageBytes;
    static constexpr std::size_t kBlockSlots = kBlockBytes / sizeof(T);
    static constexpr std::size_t kMaxBlocks = (kMaxSlots + kBlockSlots - 1) / kBlockSlots;
    static_assert(kBlockSlots > 0, "a slot fits in a block");

    SlotBlocks() = default;
    ~SlotBlocks() { clear(); }
    SlotBlocks(const SlotBlocks& other) {
        ResizeForOverwrite(other.size_);
        for (std::size_t b = 0; b < blocks_used_; ++b)
            std::memcpy(blocks_[b], other.blocks_[b], SlotsInBlock(b) * sizeof(T));
    }
    SlotBlocks& operator=(const SlotBlocks& other) {
        if (this != &other) {
            SlotBlocks copy(other);
            swap(copy);
        }
        return *this;
    }
    SlotBlocks(SlotBlocks&& other) noexcept { swap(other); }
    SlotBlocks& operator=(SlotBlocks&& other) noexcept {
        SlotBlocks taken(std::move(other));
        swap(taken);
        return *this;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    T& operator[](std::size_t k) { return blocks_[k / kBlockSlots][k % kBlockSlots]; }
    const T& operator[](std::size_t k) const { return blocks_[k / kBlockSlots][k % kBlockSlots]; }
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }

    // Appends a value-initialised slot (throws std::length_error past kMaxSlots).
    T& emplace_back() {
        if (size_ == blocks_used_ * kBlockSlots) AddBlock(false);
        T* slot = new (&(*this)[size_]) T();
        ++size_;
        return *slot;
    }
    void push_back(const T& value) { emplace_back() = value; }

    void assign(std::size_t n, const T& value) {
        SlotBlocks filled;
        filled.ResizeForOverwrite(n);
        for (std::size_t k = 0; k < n; ++k) filled[k] = value;
        swap(filled);
    }

    // Holds n slots, to be filled at once. Slots past the old size hold what their memory holds:
    // zero in a fresh block, whose pages come as they are first touched. A block that the n
    // slots fill takes huge pages; one they fill in part is left for growing.
    void ResizeForOverwrite(std::size_t n) {
        if (n > kMaxSlots) throw std::length_error("Too many slots");
        while (blocks_used_ * kBlockSlots < n) AddBlock((blocks_used_ + 1) * kBlockSlots <= n);
        size_ = n;
    }

    // Block b and the slots in use there, for filling many slots at once.
    T* Block(std::size_t b) const { return blocks_[b]; }
    std::size_t BlocksUsed() const { return blocks_used_; }
    std::size_t SlotsInBlock(std::size_t b) const {
        const std::size_t first = b * kBlockSlots;
        return size_ <= first ? 0 : std::min(kBlockSlots, size_ - first);
    }

    // Empties the sequence and gives its memory back.
    void clear() {
        for (std::size_t b = 0; b < blocks_used_; ++b) UnmapRegion(blocks_[b], kBlockBytes);
        blocks_used_ = 0;
        size_ = 0;
    }

    void swap(SlotBlocks& other) noexcept {
        std::swap(blocks_, other.blocks_);
        std::swap(blocks_used_, other.blocks_used_);
        std::swap(size_, other.size_);
    }

    std::size_t MemoryBytes() const { return blocks_used_ * kBlockBytes; }

    template <typename Owner, typename Value>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = Value*;
        using reference = Value&;

        Iterator() = default;
        Iterator(Owner* owner, std::size_t k) : owner_(owner), k_(k) {}
        reference operator*() const { return (*owner_)[k_]; }
        pointer operator->() const { return &(*owner_)[k_]; }
        Iterator& operator++() {
            ++k_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++k_;
            return before;
        }
        bool operator==(const Iterator& other) const { return k_ == other.k_; }

    private:
        Owner* owner_ = nullptr;
        std::size_t k_ = 0;
    };
    using iterator = Iterator<SlotBlocks, T>;
    using const_iterator = Iterator<const SlotBlocks, const T>;

    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size_}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

private:
    // A block filled at once takes huge pages. A block for growing takes small pages, which come
    // one append at a time: a huge page would be cleared whole at one append, a stall of the
    // order of a millisecond.
    void AddBlock(bool hugePages) {
        if (blocks_used_ == kMaxBlocks) throw std::length_error("Too many slots");
        void* block = MapRegion(kBlockBytes, hugePages);
        blocks_[blocks_used_++] = static_cast<T*>(block);
    }

    std::array<T*, kMaxBlocks> blocks_{};
    std::size_t blocks_used_ = 0;
    std::size_t size_ = 0;
};
