#include "log/LogFileCodec.h"

#include <unistd.h>

#include <QFileDevice>
#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "common/ParallelJobs.h"
#include "common/ReadAt.h"

namespace {

constexpr char kTag[6] = {'V', 'o', 'R', 'k', 'A', 0};
constexpr uint8_t kVersion = 1;
// The twelve columns a ".log" file stores.
constexpr int kStored[] = {LogCol::Converter, LogCol::Marker, LogCol::CorrectedTableOutput,
                           LogCol::Maf,       LogCol::Tps,    LogCol::RpmPeriod,
                           LogCol::O2,        LogCol::Corr,   LogCol::Iat,
                           LogCol::Ect,       LogCol::O2Sm,   LogCol::LogCorr};
constexpr int32_t kBlockRows = LogColumn::kChunkSize;
constexpr int32_t kSliceRows = 32 * kBlockRows;  // 512 KB of each column
constexpr size_t kLoadThreads = 4;

uint8_t Low8(int32_t v) {
    return static_cast<uint8_t>(v);
}

// A signed value as the low byte of its magnitude and a sign byte, without a branch (see
// GetSigned).
void PutSigned(int32_t v, uint8_t* out) {
    const uint32_t negative = static_cast<uint32_t>(v >> 31);  // all ones or zero
    out[0] = static_cast<uint8_t>((static_cast<uint32_t>(v) ^ negative) - negative);
    out[1] = static_cast<uint8_t>(negative & 0x80);
}

// Without a branch: signs change from row to row, and a mispredicted branch costs more than the
// rest of the decode.
int32_t GetSigned(const uint8_t* in) {
    const int32_t negative = -int32_t{in[1] != 0};  // all ones or zero
    return (int32_t{in[0]} ^ negative) - negative;
}

// One column of n rows of either form, decoded straight into its storage. A column at a time:
// the columns' storage lies at the same offsets within their regions, so writing all of them
// row by row would make the writes compete for the same cache sets.
template <typename Get>
void DecodeColumn(const uint8_t* __restrict in, int rowSize, int32_t n, int32_t* __restrict out,
                  Get get) {
    for (int32_t k = 0; k < n; ++k) out[k] = get(in + size_t(k) * rowSize);
}

template <int kSize>
void DecodeRows(const uint8_t* in, int32_t n, int32_t* const* out) {
    auto byte = [&](int column, int at) {
        DecodeColumn(in, kSize, n, out[column], [at](const uint8_t* row) { return row[at]; });
    };
    byte(LogCol::Converter, 0);
    byte(LogCol::Marker, 1);
    byte(LogCol::CorrectedTableOutput, 2);
    byte(LogCol::Maf, 3);
    byte(LogCol::Tps, 4);
    DecodeColumn(in, kSize, n, out[LogCol::RpmPeriod],
                 [](const uint8_t* row) { return row[5] * 256 + row[6]; });
    byte(LogCol::O2, 7);
    if constexpr (kSize == LogFileCodec::kRowSize) {
        DecodeColumn(in, kSize, n, out[LogCol::Corr],
                     [](const uint8_t* row) { return GetSigned(row + 8); });
        byte(LogCol::Iat, 10);
        byte(LogCol::Ect, 11);
        byte(LogCol::O2Sm, 12);
        DecodeColumn(in, kSize, n, out[LogCol::LogCorr],
                     [](const uint8_t* row) { return GetSigned(row + 13); });
    } else {
        for (int c : {LogCol::Corr, LogCol::Iat, LogCol::Ect, LogCol::O2Sm, LogCol::LogCorr})
            std::fill_n(out[c], n, 0);
    }
}

bool ReadExactly(QIODevice& in, void* buffer, int64_t n) {
    return in.read(static_cast<char*>(buffer), n) == n;
}

bool ReserveRows(LogColumns& columns, int64_t rows) {
    try {
        for (int c : kStored) columns[c].reserve(rows, false);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// Where the rows' bytes come from: a file by offset, so that several threads read at once, or
// another device in order.
struct RowSource {
    QIODevice& In;
    int Fd;  // -1: not a file
    int64_t RowsAt;
    int RowSize;

    bool Read(int64_t firstRow, int32_t n, uint8_t* to) const {
        const size_t bytes = size_t(n) * RowSize;
        if (Fd < 0) return ReadExactly(In, to, static_cast<int64_t>(bytes));
        return ReadAt(Fd, to, bytes, RowsAt + firstRow * RowSize);
    }
};

// Rows [first, first + count) decoded into the columns, whose size already covers them, a
// block of rows at a time through the buffer.
bool ReadSlice(const RowSource& source, int32_t first, int32_t count, LogColumns& columns,
               uint8_t* buffer) {
    for (int c : kStored)
        if (!columns[c].PopulateRows(first, count)) return false;
    for (int32_t done = 0; done < count;) {
        const int32_t row = first + done;
        const int32_t n = std::min(kBlockRows, count - done);
        if (!source.Read(row, n, buffer)) return false;
        int32_t* out[kLogColumnCount] = {};
        for (int c : kStored) out[c] = columns[c].ValuesFrom(row);
        if (source.RowSize == LogFileCodec::kRowSize)
            DecodeRows<LogFileCodec::kRowSize>(buffer, n, out);
        else
            DecodeRows<LogFileCodec::kOldRowSize>(buffer, n, out);
        done += n;
    }
    return true;
}

// The rows in slices of whole chunks, on a few threads when the source is a file: faulting in
// the columns' memory and decoding cost several times the read.
bool ReadRows(const RowSource& source, int32_t rows, LogColumns& columns) {
    for (int c : kStored) columns[c].ResizeForOverwrite(rows);
    const size_t slices = (size_t(rows) + kSliceRows - 1) / kSliceRows;
    const size_t bufferBytes = size_t(std::min(kBlockRows, rows)) * source.RowSize;
    const size_t threads = source.Fd < 0 ? 1 : kLoadThreads;
    return RunJobs(slices, threads, [&](size_t k) {
        const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(bufferBytes);
        const int32_t first = static_cast<int32_t>(k * kSliceRows);
        return ReadSlice(source, first, std::min(kSliceRows, rows - first), columns, buffer.get());
    });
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
    const auto* file = qobject_cast<QFileDevice*>(&in);
    const RowSource source{in, file ? file->handle() : -1, headerSize, rowSize};
    if (!ReadRows(source, static_cast<int32_t>(rows), content.Columns)) return false;
    content.TpsMin = header[0];
    content.TpsMax = header[1];
    return true;
}
