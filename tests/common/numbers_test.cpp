/*
 * Checks RoundHalfEven and RoundHalfEvenTo against tables of values with their expected results,
 * in both signs and, for whole numbers, beyond the 32-bit range.
 */
#include "common/Numbers.h"

#include <gtest/gtest.h>

namespace {

struct HalfCase {
    long double value;
    int64_t rounded;
};

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbourAndTheRestToTheNearest) {
    // 1e12 + 0.5 goes down to the even 1000000000000, while 1e12 + 1.5 goes up to the even
    // 1000000000002.
    const HalfCase cases[] = {
        {0.5L, 0},
        {1.5L, 2},
        {2.5L, 2},
        {3.5L, 4},
        {-0.5L, 0},
        {-1.5L, -2},
        {-2.5L, -2},
        {2.4999L, 2},
        {2.5001L, 3},
        {-2.5001L, -3},
        {1e12L + 0.5L, 1'000'000'000'000},
        {1e12L + 1.5L, 1'000'000'000'002},
        {0.49999L, 0},
        {-0.7L, -1},
    };
    for (const HalfCase& c : cases)
        EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << static_cast<double>(c.value);
}

struct DecimalsCase {
    long double value;
    int decimals;
    long double rounded;
};

// Values whose halves are exact in binary, so that the half is a true half.
TEST(RoundHalfEven, ToDecimalsRoundsTheLastDigitsHalfToEven) {
    // 0.125 to 2 decimals is 12.5 hundredths and goes to 12; 0.375 is 37.5 and goes to 38.
    const DecimalsCase cases[] = {
        {0.125L, 2, 0.12L}, {0.375L, 2, 0.38L}, {-0.625L, 2, -0.62L}, {2.5L, 0, 2.0L},
        {0.25L, 1, 0.2L},   {0.75L, 1, 0.8L},   {1.2346L, 3, 1.235L}, {-0.75L, 1, -0.8L},
    };
    for (const DecimalsCase& c : cases)
        EXPECT_EQ(RoundHalfEvenTo(c.value, c.decimals), c.rounded)
            << static_cast<double>(c.value) << " to " << c.decimals;
}

}  // namespace
