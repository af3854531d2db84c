/*
 * Converts raw throttle codes to percent over a range that is loaded and saved as two 16-bit
 * values, minimum first in both directions.
 */
#include "log/Xrpm_table.h"

#include <QIODevice>
#include <algorithm>

#include "common/BigEndian16.h"
#include "common/Numbers.h"

int XrpmTable::TpsPercent(int raw) {
    // Prevents a division by zero. The new ends stay in the object, so a later SaveTpsRange writes
    // them.
    if (TpsMin == TpsMax) {
        TpsMin = 0;
        TpsMax = 255;
    }
    // Limited to the top first and the bottom second, so a reversed range gives 0 everywhere.
    const int v = std::max(std::min(raw, TpsMax), TpsMin);
    const float q = static_cast<float>(static_cast<long double>(v - TpsMin) * 100 /
                                       (static_cast<long double>(TpsMax) - TpsMin));
    // Halves go to the even number: 25 in a range of 0 to 200 is 12.5 and gives 12.
    return static_cast<int>(RoundHalfEven(q));
}

bool XrpmTable::SaveTpsRange(QIODevice& out) const {
    const bool first = WriteBE16(out, TpsMin);
    // The second value is written even when the first failed.
    return WriteBE16(out, TpsMax) && first;
}

bool XrpmTable::LoadTpsRange(QIODevice& in) {
    const int tpsMin = ReadBE16(in);
    const int tpsMax = ReadBE16(in);
    if (tpsMin < 0 || tpsMax < 0) return false;
    TpsMin = tpsMin;
    TpsMax = tpsMax;
    return true;
}
