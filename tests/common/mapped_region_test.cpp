/*
 * Checks that MapRegion and MapPopulatedRegion give zeroed, writable memory over the whole asked
 * length, on a huge-page boundary where huge pages are asked for, and throw std::bad_alloc for a
 * length that cannot be mapped.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "common/MappedRegion.h"

namespace {

struct RegionCase {
    std::size_t bytes;
    bool hugePages;
    bool populated;
};

// Every byte of the asked length is there, zeroed and writable; a region for huge pages starts
// on a huge-page boundary.
TEST(MappedRegion, TheWholeLengthIsZeroedWritableAndHugeRegionsAreAligned) {
    // The lengths 1, 3 * kHugePageBytes + 123 and kHugePageBytes + 1 are not multiples of a huge
    // page, so the part beyond the last whole page is tested as well.
    const RegionCase cases[] = {
        {4096, false, false},
        {1, true, false},
        {3 * kHugePageBytes + 123, true, false},
        {kHugePageBytes + 1, true, true},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << (c.hugePages ? " huge" : " small")
                                        << (c.populated ? " populated" : ""));
        void* region = c.populated ? MapPopulatedRegion(c.bytes) : MapRegion(c.bytes, c.hugePages);
        ASSERT_NE(region, nullptr);
        if (c.hugePages) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(region) % kHugePageBytes, 0u);
        }
        auto* bytes = static_cast<volatile uint8_t*>(region);
        // For a length of 1 all three places are 0; they then get the same value, so the read-back
        // still holds.
        const std::size_t ends[] = {0, c.bytes / 2, c.bytes - 1};
        for (std::size_t at : ends) EXPECT_EQ(bytes[at], 0) << "at " << at;
        for (std::size_t at : ends) bytes[at] = static_cast<uint8_t>(at + 1);
        for (std::size_t at : ends)
            EXPECT_EQ(bytes[at], static_cast<uint8_t>(at + 1)) << "at " << at;
        UnmapRegion(region, c.bytes);
    }
}

TEST(MappedRegion, AnAddressSpaceThatCannotBeHadThrowsBadAlloc) {
    // 2^62 bytes are more than a 64-bit process can address, so the failure does not depend on how
    // much memory is free.
    const std::size_t tooMuch = std::size_t{1} << 62;
    EXPECT_THROW(MapRegion(tooMuch, false), std::bad_alloc);
    EXPECT_THROW(MapRegion(tooMuch, true), std::bad_alloc);
    EXPECT_THROW(MapPopulatedRegion(tooMuch), std::bad_alloc);
}

}  // namespace
