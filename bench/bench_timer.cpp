// The live tick at the end of a short and of a three-hour log: it reads only the newest rows, so
// both cost the same.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "link/Vorkabroadcaster.h"
#include "log/Log_iat_ect_corr.h"
#include "log/Xrpm_table.h"
#include "tables/Table_iat_ect_corr.h"

namespace {

constexpr int kIntervalRows = 1000;

// Steady cruise: airflow within a few codes, throttle at 20 %, 1000 rpm, a noisy lambda reading.
// The values repeat every 4096 rows counted from the newest, so that both logs end alike.
void FillCruise(Log& log, int32_t rows) {
    std::mt19937 random(3);
    std::vector<LogRow> pattern(4096, LogRow{});
    for (LogRow& row : pattern) {
        row[LogCol::Converter] = 100 + static_cast<int32_t>(random() % 8);
        row[LogCol::Maf] = 80 + static_cast<int32_t>(random() % 5);
        row[LogCol::Tps] = 51;
        row[LogCol::RpmPeriod] = 1500;
        row[LogCol::O2] = static_cast<int32_t>(random() % 52);
        row[LogCol::Iat] = 90;
        row[LogCol::Ect] = 160;
    }
    for (int32_t r = 0; r < rows; ++r) log.AppendRow(pattern[(rows - 1 - r) % pattern.size()]);
}

// Every tick sends the dashboard record and decides a step over the interval's rows.
void BM_TimerTick(benchmark::State& state) {
    TVorkaBroadcaster bus;
    XrpmTable xrpm;
    Table table(nullptr);
    Log log(&xrpm, nullptr, &bus);
    log.Table = &table;
    LiveSettings settings;
    settings.AutocorrOn = 1;
    settings.FastIntervalRows = kIntervalRows;
    settings.FineIntervalRows = kIntervalRows;
    settings.FastIntervalTicks = 1;
    settings.FineIntervalTicks = 1;
    settings.AutocorrTarget = 26;
    log.SetLiveSettings(settings);
    FillCruise(log, static_cast<int32_t>(state.range(0)));
    for (auto _ : state) log.TimerTick();
    state.counters["rows"] = log.Rows();
}
BENCHMARK(BM_TimerTick)->Arg(2000)->Arg(1'000'000);

}  // namespace
