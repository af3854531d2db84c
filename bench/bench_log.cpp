// The log's hot paths: frame decoding into rows, the live timer's tail read, ".log" save and
// load, and the memory a row takes.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <random>

#include "link/Logthread_.h"
#include "log/Log_iat_ect_corr.h"

namespace {

constexpr int32_t kDriveRows = 1'000'000;  // a three-hour drive

// A log of rows with values over the whole stored ranges.
void FillLog(Log& log, int32_t rows) {
    std::mt19937 random(5);
    LogRow row{};
    for (int32_t r = 0; r < rows; ++r) {
        for (int c = 0; c < kLogColumnCount; ++c) row[c] = static_cast<int32_t>(random() % 256);
        row[LogCol::RpmPeriod] = static_cast<int32_t>(random() % 65536);
        row[LogCol::Corr] = static_cast<int32_t>(random() % 511) - 255;
        row[LogCol::LogCorr] = static_cast<int32_t>(random() % 511) - 255;
        log.AppendRow(row);
    }
}

std::vector<LogFrame> SampleFrames(int count) {
    std::mt19937 random(9);
    std::vector<LogFrame> frames(count);
    for (auto& f : frames) {
        for (int i = 0; i < 9; ++i) f.Bytes[i] = static_cast<uint8_t>(random());
        f.Bytes[9] = FrameCrc8(f.Bytes.data(), 9);
    }
    return frames;
}

// A cleared log keeps its memory for the next run: measured here as a second long run.
void BM_FrameDecode(benchmark::State& state) {
    Log log(nullptr, nullptr, nullptr);
    TLogThread thread(true, 1, &log);
    const auto frames = SampleFrames(1024);
    FillLog(log, 4 * kDriveRows);
    log.Clear();
    for (auto _ : state) {
        for (const auto& frame : frames) benchmark::DoNotOptimize(thread.AcceptFrame(frame));
        if (log.Rows() >= 4 * kDriveRows - 1024) {
            state.PauseTiming();
            log.Clear();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames.size()));
}
BENCHMARK(BM_FrameDecode);

void BM_LogTail(benchmark::State& state) {
    Log log(nullptr, nullptr, nullptr);
    FillLog(log, static_cast<int32_t>(state.range(0)));
    LogTail tail;
    for (auto _ : state) {
        log.ReadNewestRows(1000, tail);
        benchmark::DoNotOptimize(tail.Columns[LogCol::O2].data());
    }
}
BENCHMARK(BM_LogTail)->Arg(2000)->Arg(kDriveRows);

void BM_LogFileSave(benchmark::State& state) {
    QTemporaryDir dir;
    Log log(nullptr, nullptr, nullptr);
    FillLog(log, kDriveRows);
    const QString path = dir.filePath("drive.log");
    for (auto _ : state) log.SaveToFile(path);
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
    state.counters["rows"] = log.Rows();
}
BENCHMARK(BM_LogFileSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LogFileLoad(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("drive.log");
    {
        Log source(nullptr, nullptr, nullptr);
        FillLog(source, kDriveRows);
        source.SaveToFile(path);
    }
    Log log(nullptr, nullptr, nullptr);
    for (auto _ : state) log.LoadFromFile(path);
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
    state.counters["rows"] = log.Rows();
}
BENCHMARK(BM_LogFileLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The memory one row of a long live run takes (the fourteen 32-bit values are 56 bytes).
void BM_LogRowMemory(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        Log log(nullptr, nullptr, nullptr);
        FillLog(log, kDriveRows);
        bytes = log.ColumnMemoryBytes();
    }
    state.counters["bytes_per_row"] = static_cast<double>(bytes) / kDriveRows;
}
BENCHMARK(BM_LogRowMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
