#pragma once
// The calibrated throttle range: raw codes of the released (0 %) and floored (100 %) pedal, the
// throttle-percent conversion, and the range's place in the program-state file.
#include <cstdint>

class QIODevice;

class XrpmTable {
public:
    // The throttle percent of a raw code; a range whose ends are equal becomes 0 to 255 first.
    int TpsPercent(int raw);

    // Appends TpsMin and TpsMax, each as a 16-bit big-endian value (4 bytes). Returns false when
    // the stream took fewer bytes.
    bool SaveTpsRange(QIODevice& out) const;
    // Reads TpsMin and TpsMax as two unsigned 16-bit big-endian values. A stream that ends
    // before the 4 bytes leaves the range as it was and returns false.
    bool LoadTpsRange(QIODevice& in);

    int32_t TpsMin = 0;
    int32_t TpsMax = 0;
};
