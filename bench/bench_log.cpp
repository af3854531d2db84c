// The log's hot paths: frame decoding into rows, the live timer's tail read, ".log" save and
// load against writing and reading the same bytes, and the memory a row takes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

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

// Frames decoded and appended to a log: a fresh one, whose columns grow as the run goes
// (argument 0), and one pre-grown to 4 M rows and cleared, as a second long run finds it (1).
void BM_FrameDecode(benchmark::State& state) {
    const bool pregrown = state.range(0) == 1;
    const int32_t runRows = 4 * kDriveRows;
    const auto frames = SampleFrames(1024);
    auto log = std::make_unique<Log>(nullptr, nullptr, nullptr);
    auto thread =
        std::make_unique<TLogThread>(true, O2ConversionOf(LambdaSensor::InnovateMtxL), log.get());
    if (pregrown) {
        FillLog(*log, runRows);
        log->Clear();
    }
    for (auto _ : state) {
        for (const auto& frame : frames) benchmark::DoNotOptimize(thread->AcceptFrame(frame));
        if (log->Rows() >= runRows - 1024) {
            state.PauseTiming();
            if (pregrown) {
                log->Clear();
            } else {
                thread.reset();
                log = std::make_unique<Log>(nullptr, nullptr, nullptr);
                thread = std::make_unique<TLogThread>(
                    true, O2ConversionOf(LambdaSensor::InnovateMtxL), log.get());
            }
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames.size()));
    state.SetLabel(pregrown ? "pre-grown log" : "fresh log");
}
BENCHMARK(BM_FrameDecode)->Arg(0)->Arg(1);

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

double Median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// An operation timed against its baseline in alternating rounds: medians of both and of the
// rounds' ratios, and the worst ratio.
class AgainstBaseline {
public:
    void Round(benchmark::State& state, double ms, double baselineMs) {
        ms_.push_back(ms);
        baselineMs_.push_back(baselineMs);
        ratios_.push_back(ms / baselineMs);
        state.SetIterationTime(ms / 1e3);
    }
    void Report(benchmark::State& state, const char* baselineName) const {
        state.counters["ms"] = Median(ms_);
        state.counters[baselineName] = Median(baselineMs_);
        state.counters["ratio_median"] = Median(ratios_);
        state.counters["ratio_worst"] = *std::max_element(ratios_.begin(), ratios_.end());
    }

private:
    std::vector<double> ms_, baselineMs_, ratios_;
};

// The baseline of a save: the same bytes written to a new file and synced to the disk.
double WriteAndSyncMs(const QString& path, const QByteArray& bytes) {
    QFile::remove(path);
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), bytes.size()) != bytes.size() || ::fsync(fd) != 0)
        return std::nan("");
    ::close(fd);
    return MsSince(start);
}

// The baseline of a load: the file read whole into memory already in use.
double ReadFileMs(const QString& path, std::vector<char>& buffer) {
    const auto start = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "rb");
    if (!f) return std::nan("");
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
    std::fclose(f);
    benchmark::DoNotOptimize(got);
    return MsSince(start);
}

QByteArray ReadWhole(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void BM_LogFileSave(benchmark::State& state) {
    QTemporaryDir dir;
    Log log(nullptr, nullptr, nullptr);
    FillLog(log, kDriveRows);
    const QString path = dir.filePath("drive.log");
    const QString plain = dir.filePath("plain.bin");
    log.SaveToFile(path);
    const QByteArray bytes = ReadWhole(path);
    AgainstBaseline rounds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        log.SaveToFile(path);
        const double ms = MsSince(start);
        rounds.Round(state, ms, WriteAndSyncMs(plain, bytes));
    }
    rounds.Report(state, "write_sync_ms");
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["rows"] = log.Rows();
}
BENCHMARK(BM_LogFileSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);

void BM_LogFileLoad(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("drive.log");
    {
        Log source(nullptr, nullptr, nullptr);
        FillLog(source, kDriveRows);
        source.SaveToFile(path);
    }
    std::vector<char> buffer(static_cast<size_t>(QFileInfo(path).size()), 1);
    Log log(nullptr, nullptr, nullptr);
    AgainstBaseline rounds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        log.LoadFromFile(path);
        const double ms = MsSince(start);
        rounds.Round(state, ms, ReadFileMs(path, buffer));
    }
    rounds.Report(state, "read_ms");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buffer.size()));
    state.counters["rows"] = log.Rows();
}
BENCHMARK(BM_LogFileLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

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
