#include "log/LogFileCodec.h"

#include <unistd.h>

#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

constexpr char kTag[6] = {'V', 'o', 'R', 'k', 'A', 0};
constexpr uint8_t kVersion = 1;
// The twelve columns a ".log" file stores.
constexpr int kStored[] = {LogCol::Converter, LogCol::Marker, LogCol::CorrectedTableOutput,
                           LogCol::Maf,       LogCol::Tps,    LogCol::RpmPeriod,
                           LogCol::O2,        LogCol::Corr,   LogCol::Iat,
                           LogCol::Ect,       LogCol::O2Sm,   LogCol::LogCorr};
constexpr int32_t kBlockRows = LogColumn::kChunkSize;

uint8_t Low8(int32_t v) {
    return static_cast<uint8_t>(v);
}

// A signed value as the low byte of its magnitude and a sign byte.
void PutSigned(int32_t v, uint8_t* out) {
    const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    out[0] = static_cast<uint8_t>(magnitude);
    out[1] = v < 0 ? 0x80 : 0;
}

int32_t GetSigned(const uint8_t* in) {
    return in[1] ? -int32_t{in[0]} : int32_t{in[0]};
}

// Decoded rows of one block, one array per column.
struct Block {
    std::vector<int32_t> values[kLogColumnCount];
    Block() {
        for (int c : kStored) values[c].resize(kBlockRows);
    }
};

void DecodeRows(const uint8_t* in, int32_t n, int rowSize, Block& block) {
    auto& v = block.values;
    const bool current = rowSize == LogFileCodec::kRowSize;
    for (int32_t k = 0; k < n; ++k, in += rowSize) {
        v[LogCol::Converter][k] = in[0];
        v[LogCol::Marker][k] = in[1];
        v[LogCol::CorrectedTableOutput][k] = in[2];
        v[LogCol::Maf][k] = in[3];
        v[LogCol::Tps][k] = in[4];
        v[LogCol::RpmPeriod][k] = in[5] * 256 + in[6];
        v[LogCol::O2][k] = in[7];
        v[LogCol::Corr][k] = current ? GetSigned(in + 8) : 0;
        v[LogCol::Iat][k] = current ? in[10] : 0;
        v[LogCol::Ect][k] = current ? in[11] : 0;
        v[LogCol::O2Sm][k] = current ? in[12] : 0;
        v[LogCol::LogCorr][k] = current ? GetSigned(in + 13) : 0;
    }
}

bool ReadExactly(QIODevice& in, void* buffer, int64_t n) {
    return in.read(static_cast<char*>(buffer), n) == n;
}

bool ReserveRows(LogColumns& columns, int64_t rows) {
    try {
        for (int c : kStored) columns[c].reserve(rows);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

bool ReadRows(QIODevice& in, int64_t rows, int rowSize, LogColumns& columns) {
    Block block;
    std::vector<uint8_t> bytes(static_cast<size_t>(kBlockRows) * rowSize);
    for (int64_t done = 0; done < rows;) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(kBlockRows, rows - done));
        if (!ReadExactly(in, bytes.data(), int64_t{n} * rowSize)) return false;
        DecodeRows(bytes.data(), n, rowSize, block);
        for (int c : kStored) columns[c].Append(block.values[c].data(), n);
        done += n;
    }
    return true;
}

}  // namespace

void LogFileCodec::EncodeHeader(int32_t tpsMin, int32_t tpsMax, uint8_t* out) {
    std::memset(out, 0, kHeaderSize);
    out[0] = Low8(tpsMin);
    out[1] = Low8(tpsMax);
    std::memcpy(out + 2, kTag, sizeof kTag);
    out[10] = kVersion;
}

bool LogFileCodec::IsCurrentForm(const uint8_t* header) {
    return std::memcmp(header + 2, kTag, sizeof kTag) == 0 && header[10] == kVersion;
}

void LogFileCodec::EncodeRows(const int32_t* const* values, int32_t n, uint8_t* out) {
    for (int32_t k = 0; k < n; ++k, out += kRowSize) {
        out[0] = Low8(values[LogCol::Converter][k]);
        out[1] = Low8(values[LogCol::Marker][k]);
        out[2] = Low8(values[LogCol::CorrectedTableOutput][k]);
        out[3] = Low8(values[LogCol::Maf][k]);
        out[4] = Low8(values[LogCol::Tps][k]);
        out[5] = Low8(values[LogCol::RpmPeriod][k] >> 8);
        out[6] = Low8(values[LogCol::RpmPeriod][k]);
        out[7] = Low8(values[LogCol::O2][k]);
        PutSigned(values[LogCol::Corr][k], out + 8);
        out[10] = Low8(values[LogCol::Iat][k]);
        out[11] = Low8(values[LogCol::Ect][k]);
        out[12] = Low8(values[LogCol::O2Sm][k]);
        PutSigned(values[LogCol::LogCorr][k], out + 13);
    }
}

int64_t LogFileCodec::MaxRowsInMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    int64_t rows = LogColumn::kMaxSize;
    if (pages > 0 && pageSize > 0) {
        const int64_t rowBytes = sizeof(int32_t) * kLogColumnCount;
        rows = std::min<int64_t>(rows, int64_t{pages} * pageSize / rowBytes);
    }
    return rows;
}

bool LogFileCodec::Read(QIODevice& in, LogFileContent& content) {
    const int64_t size = in.size();
    uint8_t header[kOldHeaderSize];
    if (size < kHeaderSize || !ReadExactly(in, header, kHeaderSize)) return false;
    const bool current = IsCurrentForm(header);
    const int headerSize = current ? kHeaderSize : kOldHeaderSize;
    const int rowSize = current ? kRowSize : kOldRowSize;
    if (size < headerSize) return false;
    if (!current && !ReadExactly(in, header + kHeaderSize, kOldHeaderSize - kHeaderSize))
        return false;
    const int64_t rows = (size - headerSize) / rowSize;
    if (rows > MaxRowsInMemory() || !ReserveRows(content.Columns, rows)) return false;
    if (!ReadRows(in, rows, rowSize, content.Columns)) return false;
    content.TpsMin = header[0];
    content.TpsMax = header[1];
    return true;
}
