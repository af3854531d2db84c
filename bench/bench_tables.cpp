// The table model's hot paths: history snapshots (the steady ring, a history growing to its
// cap, the first push after a load), the learned-point interpolation and the history file at its
// cap of 32000 snapshots.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "tables/Table_iat_ect_corr.h"

namespace {

// A 1:1 table and the snapshot pushes that build its history.
void PrepareTable(Table& t) {
    for (int i = 0; i < kCodes; ++i) t.Tab1[i] = i;
}

void PushNth(Table& t, int k) {
    t.Tab1[k % kCodes] = k % 200;
    t.PushHistory();
}

// A 1:1 table whose history holds the full 32000 snapshots.
void FillHistory(Table& t) {
    PrepareTable(t);
    for (int k = 0; k < kHistoryMax; ++k) PushNth(t, k);
}

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The baseline for the slowest push: one memcpy of a full history between buffers already in
// memory.
class FullHistoryCopy {
public:
    static constexpr size_t kBytes = size_t{kHistoryMax} * sizeof(TBufUndoRedo);
    FullHistoryCopy() : from_(new char[kBytes]), to_(new char[kBytes]) {
        std::memset(from_.get(), 1, kBytes);
        std::memset(to_.get(), 2, kBytes);
    }
    double Ms() {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(to_.get(), from_.get(), kBytes);
        benchmark::ClobberMemory();
        return MsSince(start);
    }

private:
    std::unique_ptr<char[]> from_;
    std::unique_ptr<char[]> to_;
};

// Each round times the slowest push and then one memcpy of the full history; the ratio is the
// worst of the rounds.
struct SlowestPushReport {
    double slowestMs = 0;
    double memcpyMs = 0;
    double worstRatio = 0;
    int rounds = 0;

    void Round(double slowest, double memcpyMs_) {
        slowestMs = std::max(slowestMs, slowest);
        memcpyMs += memcpyMs_;
        worstRatio = std::max(worstRatio, slowest / memcpyMs_);
        ++rounds;
    }
    void Report(benchmark::State& state) const {
        state.counters["slowest_push_ms"] = slowestMs;
        state.counters["memcpy_full_history_ms"] = memcpyMs / rounds;
        state.counters["slowest_over_memcpy"] = worstRatio;
    }
};

// The steady state: every push overwrites in ring order.
void BM_PushHistory(benchmark::State& state) {
    Table t(nullptr);
    FillHistory(t);
    for (auto _ : state) {
        t.PushHistory();
        benchmark::DoNotOptimize(t.HistoryIndex);
    }
    state.SetBytesProcessed(state.iterations() * int64_t{sizeof(TBufUndoRedo)});
    state.counters["snapshot_bytes"] = sizeof(TBufUndoRedo);
    state.counters["history_MB_at_cap"] = double(t.History.MemoryBytes()) / 1e6;
}
BENCHMARK(BM_PushHistory);

// A history filled from empty to the cap, as a session of edits builds it; every push is timed.
void BM_PushHistoryGrowing(benchmark::State& state) {
    FullHistoryCopy copy;
    SlowestPushReport report;
    for (auto _ : state) {
        const auto round = std::chrono::steady_clock::now();
        Table t(nullptr);
        PrepareTable(t);
        double slowest = 0;
        for (int k = 0; k < kHistoryMax; ++k) {
            const auto start = std::chrono::steady_clock::now();
            PushNth(t, k);
            slowest = std::max(slowest, MsSince(start));
        }
        state.SetIterationTime(MsSince(round) / 1e3);
        report.Round(slowest, copy.Ms());
    }
    report.Report(state);
    state.SetItemsProcessed(state.iterations() * kHistoryMax);
}
BENCHMARK(BM_PushHistoryGrowing)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

// The first edit of a session: one push right after loading a history of the given size.
void BM_FirstPushAfterLoad(benchmark::State& state) {
    const int snapshots = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath("UndoRedoHistory.his");
    {
        Table t(nullptr);
        PrepareTable(t);
        for (int k = 0; k < snapshots; ++k) PushNth(t, k);
        t.SaveHistory(path);
    }
    FullHistoryCopy copy;
    SlowestPushReport report;
    for (auto _ : state) {
        Table t(nullptr);
        PrepareTable(t);
        t.PushHistory();
        t.LoadHistory(path);
        if (t.HistoryCount != snapshots) state.SkipWithError("the history did not load");
        const auto start = std::chrono::steady_clock::now();
        PushNth(t, snapshots);
        const double ms = MsSince(start);
        state.SetIterationTime(ms / 1e3);
        report.Round(ms, copy.Ms());
    }
    report.Report(state);
}
BENCHMARK(BM_FirstPushAfterLoad)
    ->Arg(1)
    ->Arg(int(THistory::kBlockSlots))  // the push starts a new block
    ->Arg(20000)
    ->Arg(kHistoryMax - 1)
    ->Arg(kHistoryMax)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(8);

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
