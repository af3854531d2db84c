#pragma once
// The ".log" file: a 15-byte header with the throttle calibration pair, the tag "VoRkA" and
// version 1, then 15-byte rows; the older form has a 24-byte header and 8-byte rows.
#include <cstdint>

#include "log/LogColumn.h"

class QIODevice;

// What a ".log" file holds; IatCorrection and EctCorrection stay empty (they are not stored).
struct LogFileContent {
    int32_t TpsMin = 0;
    int32_t TpsMax = 0;
    LogColumns Columns;
};

class LogFileCodec {
public:
    static constexpr int kHeaderSize = 15;
    static constexpr int kRowSize = 15;
    static constexpr int kOldHeaderSize = 24;
    static constexpr int kOldRowSize = 8;

    static void EncodeHeader(int32_t tpsMin, int32_t tpsMax, uint8_t* out);
    // The current form: the tag with its NUL at bytes 2 to 7 and version 1 at byte 10.
    static bool IsCurrentForm(const uint8_t* header);
    // Encodes n rows; values[c] holds n values of column c (IatCorrection and EctCorrection are
    // not read).
    static void EncodeRows(const int32_t* const* values, int32_t n, uint8_t* out);

    // Reads a whole file of either form into content. False when the file is shorter than its
    // header, cannot be read whole or holds more rows than memory can keep; a partial last row
    // is ignored.
    static bool Read(QIODevice& in, LogFileContent& content);

    // The most rows a load may reserve: 32-bit row indices and the machine's memory.
    static int64_t MaxRowsInMemory();
};
