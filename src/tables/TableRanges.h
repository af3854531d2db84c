#pragma once
// The ranges a table's values and indices are kept in.
#include <algorithm>
#include <cstdint>

#include "tables/Table_iat_ect_corr.h"

// An airflow code, an output code or a learned value: 0 to 255. Also keeps every index by code
// within the vectors, whatever a caller passes.
inline int ClampCode(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, 0, kMaxCode));
}

// A correction cell value: -30 to +30.
inline int ClampCell(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, kCellMin, kCellMax));
}
