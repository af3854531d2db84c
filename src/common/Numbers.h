#pragma once
// Rounding helpers: the program rounds to the nearest value with halves to even, in 80-bit
// extended precision, unless it says it truncates.
#include <cmath>
#include <cstdint>

inline int64_t RoundHalfEven(long double v) {
    return static_cast<int64_t>(std::rintl(v));
}

// Rounds to n decimals with halves to even.
inline long double RoundHalfEvenTo(long double v, int decimals) {
    long double scale = std::pow(10.0L, decimals);
    return std::rintl(v * scale) / scale;
}
