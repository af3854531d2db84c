// The table model's hot paths: history snapshots, the learned-point interpolation and the
// history file at its cap of 32000 snapshots.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "tables/Table_iat_ect_corr.h"

namespace {

// A 1:1 table whose history holds the full 32000 snapshots.
void FillHistory(Table& t) {
    for (int i = 0; i < kCodes; ++i) t.Tab1[i] = i;
    t.History.reserve(kHistoryMax);
    for (int k = 0; k < kHistoryMax; ++k) {
        t.Tab1[k % kCodes] = k % 200;
        t.PushHistory();
    }
}

void BM_PushHistory(benchmark::State& state) {
    Table t(nullptr);
    FillHistory(t);  // the steady state: every push overwrites in ring order
    for (auto _ : state) {
        t.PushHistory();
        benchmark::DoNotOptimize(t.History.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{sizeof(TBufUndoRedo)});
    state.counters["snapshot_bytes"] = sizeof(TBufUndoRedo);
    state.counters["history_MB_at_cap"] = double(sizeof(TBufUndoRedo)) * kHistoryMax / 1e6;
}
BENCHMARK(BM_PushHistory);

// A full table with 20 learned points, lines run on at both ends.
void BM_InterpolateLearned(benchmark::State& state) {
    Table t(nullptr);
    for (int i = 0; i < kCodes; ++i) t.Tab1[i] = i;
    for (int p = 0; p < 20; ++p) {
        const int code = 10 + p * 12;
        t.Tab1[code] = std::min(255, code + (p % 3) * 7);
        t.Trained[code] = t.Tab1[code];
    }
    for (int k = 0; k < kCells; ++k) t.Tab1[kIatAt + k] = (k % 61) - 30;
    t.Tab1Marks[kIatAt] = t.Tab1Marks[kIatAt + 63] = kMarked;
    for (auto _ : state) {
        t.InterpolateLearned(1, 128, 0);
        benchmark::DoNotOptimize(t.Tab1.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kTableSize} * int64_t{sizeof(int)});
}
BENCHMARK(BM_InterpolateLearned);

void BM_HistorySave(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("UndoRedoHistory.his");
    Table t(nullptr);
    FillHistory(t);
    for (auto _ : state) t.SaveHistory(path);
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_HistorySave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HistoryLoad(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("UndoRedoHistory.his");
    {
        Table t(nullptr);
        FillHistory(t);
        t.SaveHistory(path);
    }
    Table t(nullptr);
    for (auto _ : state) {
        t.LoadHistory(path);
        if (t.HistoryCount != kHistoryMax) state.SkipWithError("the history did not load");
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_HistoryLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
