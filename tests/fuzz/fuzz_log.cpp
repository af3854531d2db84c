// ".log" files: the load matches a plain reading of the format, a file too short for its header
// is refused and leaves the log as it was, and a save followed by a load gives the same rows.
#include <QFile>
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "log/Log_iat_ect_corr.h"

namespace {

// The columns a file stores, in the order of a row of the current form.
constexpr std::array<int, 12> kStored = {
    LogCol::Converter, LogCol::Marker, LogCol::CorrectedTableOutput,
    LogCol::Maf,       LogCol::Tps,    LogCol::RpmPeriod,
    LogCol::O2,        LogCol::Corr,   LogCol::Iat,
    LogCol::Ect,       LogCol::O2Sm,   LogCol::LogCorr};
using Row = std::array<int32_t, kStored.size()>;

struct Reference {
    bool Refused = false;
    int TpsMin = 0;
    int TpsMax = 0;
    std::vector<Row> Rows;
};

Reference ReadReference(const uint8_t* b, size_t n) {
    Reference ref;
    ref.Refused = true;
    if (n < 15) return ref;
    const bool current = std::memcmp(b + 2, "VoRkA", 6) == 0 && b[10] == 1;
    const size_t header = current ? 15 : 24;
    const size_t rowSize = current ? 15 : 8;
    if (n < header) return ref;
    ref.Refused = false;
    ref.TpsMin = b[0];
    ref.TpsMax = b[1];
    for (size_t at = header; at + rowSize <= n; at += rowSize) {
        const uint8_t* r = b + at;
        Row row{r[0], r[1], r[2], r[3], r[4], r[5] * 256 + r[6], r[7], 0, 0, 0, 0, 0};
        if (current) {
            row[7] = r[9] ? -r[8] : r[8];
            row[8] = r[10];
            row[9] = r[11];
            row[10] = r[12];
            row[11] = r[14] ? -r[13] : r[13];
        }
        ref.Rows.push_back(row);
    }
    return ref;
}

std::vector<Row> LogRows(const Log& log) {
    std::vector<Row> rows(log.Columns[LogCol::Converter].size());
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t k = 0; k < kStored.size(); ++k) {
            FUZZ_CHECK(log.Columns[kStored[k]].size() == static_cast<int32_t>(rows.size()));
            rows[i][k] = log.Columns[kStored[k]][static_cast<int32_t>(i)];
        }
    return rows;
}

// A log whose one row marks what the load must leave alone when it refuses a file.
void MarkLog(Log& log) {
    log.Clear();
    log.AppendRow(LogRow{7, 0, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0});
    log.HeaderTpsMin = 99;
    log.HeaderTpsMax = 98;
}

}  // namespace

void MakeSeeds(const QString& dir) {
    Log log(nullptr, nullptr, nullptr);
    for (int rows : {1, 3, 300}) {
        log.Clear();
        for (int i = 0; i < rows; ++i)
            log.AppendRow(LogRow{i % 256, i % 3 ? 0 : 128, 90 + i % 40, i % 256, 20 + i % 60,
                                 (i * 977) % 65536, 100 + i % 50, i % 61 - 30, 40 + i % 5,
                                 80 + i % 9, 0, 0, 120 + i % 30, i % 21 - 10});
        log.HeaderTpsMin = rows;
        log.HeaderTpsMax = 200 + rows % 50;
        log.SaveToFile(dir + QStringLiteral("/rows-%1.log").arg(rows));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Log log(nullptr, nullptr, nullptr);
    const QString in = ScratchPath("in.log");
    const QString out = ScratchPath("out.log");
    WriteFileBytes(in,
                   QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const Reference ref = ReadReference(data, size);

    MarkLog(log);
    const std::vector<Row> before = LogRows(log);
    TakeShownMessages();
    log.LoadFromFile(in);
    if (ref.Refused) {
        FUZZ_CHECK(TakeShownMessages() == 1);
        FUZZ_CHECK(LogRows(log) == before);
        FUZZ_CHECK(log.HeaderTpsMin == 99 && log.HeaderTpsMax == 98);
        return 0;
    }
    FUZZ_CHECK(TakeShownMessages() == 0);
    FUZZ_CHECK(LogRows(log) == ref.Rows);
    FUZZ_CHECK(log.Columns[LogCol::IatCorrection].empty());
    FUZZ_CHECK(log.Columns[LogCol::EctCorrection].empty());
    FUZZ_CHECK(log.HeaderTpsMin == ref.TpsMin && log.HeaderTpsMax == ref.TpsMax);
    FUZZ_CHECK(log.ViewStack.size() == 1);
    // Memory follows the rows the file holds: at most one chunk of rounding per column.
    const size_t chunks = (ref.Rows.size() + LogColumn::kChunkSize - 1) / LogColumn::kChunkSize;
    FUZZ_CHECK(log.ColumnMemoryBytes() <=
               kLogColumnCount * std::max<size_t>(chunks, 1) * LogColumn::kChunkSize * 4);

    QFile::remove(out);
    log.SaveToFile(out);
    if (ref.Rows.empty()) {
        FUZZ_CHECK(!QFile::exists(out));
        return 0;
    }
    FUZZ_CHECK(ReadFileBytes(out).size() == static_cast<qsizetype>(15 + 15 * ref.Rows.size()));
    MarkLog(log);
    log.LoadFromFile(out);
    FUZZ_CHECK(TakeShownMessages() == 0);
    FUZZ_CHECK(LogRows(log) == ref.Rows);
    FUZZ_CHECK(log.HeaderTpsMin == ref.TpsMin && log.HeaderTpsMax == ref.TpsMax);
    return 0;
}
