// Learning the table from the shown rows of the log, and the lines that learning uses.
#include <algorithm>
#include <array>

#include "log/Log_iat_ect_corr.h"
#include "tables/Table_iat_ect_corr.h"

namespace {

constexpr int kCodeCount = 256;
// Rows copied per taking of the lock, so that a run under way is held up only briefly.
constexpr int32_t kScanBlockRows = LogColumn::kChunkSize;

}  // namespace

void Log::SetMafLimit(int value) {
    MafLimit = value;
    RefreshChart();
}

void Log::SetO2Target(int value) {
    O2Target = value;
    RefreshChart();
}

void Log::SetO2Reference(int value) {
    live_.AutocorrTarget = value;
    O2FromDash = value;
    RefreshChart();
}

void Log::LearnFromO2(LambdaSensor o2SensorType, bool toyota, ModifierKeys keys) {
    int32_t first = 0;
    int32_t last = -1;
    ShownRows(true, first, last);
    if (Table) {
        for (const LearningRow& row : FirstRowPerCode(first, last))
            LearnPoint(row, O2Delta(row.O2Sm, o2SensorType, toyota), keys);
    }
    FinishLearning();
}

void Log::CopyConverterToTable(ModifierKeys keys) {
    int32_t first = 0;
    int32_t last = -1;
    ShownRows(false, first, last);
    if (Table) {
        for (const LearningRow& row : FirstRowPerCode(first, last))
            Table->SetTab1Point(row.Maf, std::clamp(row.Converter, 0, kMaxCode), keys);
    }
    FinishLearning();
}

// The shown rows that exist; with smoothedOnly, only those whose "O2SM" was computed.
void Log::ShownRows(bool smoothedOnly, int32_t& first, int32_t& last) const {
    first = std::max(ViewFirst, 0);
    last = std::min(ViewLast, Rows() - 1);
    if (!smoothedOnly) return;
    first = std::max(first, O2SmoothFirst);
    last = std::min(last, O2SmoothEnd - 1);
}

// The first row of each airflow code above MafLimit among rows first to last, in row order.
std::vector<Log::LearningRow> Log::FirstRowPerCode(int32_t first, int32_t last) const {
    std::vector<LearningRow> picked;
    std::array<bool, kCodeCount> seen{};
    std::vector<int32_t> maf(kScanBlockRows), converter(kScanBlockRows), o2Sm(kScanBlockRows);
    for (int64_t from = first; from <= last; from += kScanBlockRows) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(kScanBlockRows, last - from + 1));
        const auto at = static_cast<int32_t>(from);
        {
            std::lock_guard lock(ColumnsLock);
            Columns[LogCol::Maf].CopyOut(at, n, maf.data());
            Columns[LogCol::Converter].CopyOut(at, n, converter.data());
            Columns[LogCol::O2Sm].CopyOut(at, n, o2Sm.data());
        }
        for (int32_t k = 0; k < n; ++k) {
            const int32_t m = maf[k];
            if (m <= MafLimit || m < 0 || m > kMaxCode || seen[m]) continue;
            seen[m] = true;
            picked.push_back({m, converter[k], o2Sm[k]});
        }
    }
    return picked;
}

// +1 where the mixture is lean, -1 where it is rich (the other way round with Toyota), 0 in the
// band between the two lines; lean decides when both hold.
int Log::O2Delta(int o2Sm, LambdaSensor o2SensorType, bool toyota) const {
    const bool richReadsHigh = TraitsOf(o2SensorType).RichReadsHigh;
    const bool rich = richReadsHigh ? o2Sm > O2Target : o2Sm < O2Target;
    const bool lean = richReadsHigh ? o2Sm < O2FromDash : o2Sm > O2FromDash;
    const int raise = toyota ? -1 : 1;
    if (lean) return raise;
    return rich ? -raise : 0;
}

// The table is read point by point: each write may have moved others through interpolation.
void Log::LearnPoint(const LearningRow& row, int delta, ModifierKeys keys) {
    int base = Table->GetTab1Point(row.Maf);
    if (base == 0) base = row.Converter;
    if (base == 0) return;
    Table->SetTab1Point(row.Maf, std::clamp(base + delta, 0, kMaxCode), keys);
}

void Log::FinishLearning() {
    Redraw(Decimation);
    if (Table) Table->UploadToRam();
}

void Log::NoteO2SmoothRows(int32_t first, int32_t end) {
    // A computation that meets or overlaps the rows already computed joins them.
    const bool joins = O2SmoothFirst < O2SmoothEnd && first <= O2SmoothEnd && O2SmoothFirst <= end;
    O2SmoothFirst = joins ? std::min(O2SmoothFirst, first) : first;
    O2SmoothEnd = joins ? std::max(O2SmoothEnd, end) : end;
}

// A file does not say which rows were computed: they are the span from the first to the last
// nonzero "O2SM" value; the zeros around it are the placeholders of the run that wrote the file,
// and a file without any value (an older file, one saved during a run) has no computed row.
void Log::NoteStoredO2Smooth() {
    std::lock_guard lock(ColumnsLock);
    const LogColumn& smooth = Columns[LogCol::O2Sm];
    int32_t first = 0;
    while (first < smooth.size() && smooth[first] == 0) ++first;
    int32_t end = smooth.size();
    while (end > first && smooth[end - 1] == 0) --end;
    O2SmoothFirst = first;
    O2SmoothEnd = end;
}
