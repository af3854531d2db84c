#pragma once
// Rounding helpers: the program rounds to the nearest value with halves to even, in 80-bit
// extended precision, unless it says it truncates.
#include <QLocale>
#include <QString>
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

// A number in the shortest general form (up to 15 significant digits) with the user's decimal
// separator.
inline QString FormatGeneral(long double value) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const double v = static_cast<double>(value);
    return locale.toString(v == 0 ? 0.0 : v, 'g', 15);
}
