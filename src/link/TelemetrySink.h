#pragma once
// Where the telemetry thread puts what it reads: the row of each good frame, its hand-overs to
// the user-interface thread, and the state it shares with that thread. The engine log is the
// sink of a real run.
#include <QString>
#include <QtGlobal>
#include <array>
#include <atomic>
#include <cstdint>

#include "common/FailureReport.h"

class TRXTX;

// The fourteen columns of the log, in the order of a ".log" row.
namespace LogCol {
enum : int {
    Converter = 0,
    Marker,
    CorrectedTableOutput,
    Maf,
    Tps,
    RpmPeriod,
    O2,
    Corr,
    Iat,
    Ect,
    IatCorrection,
    EctCorrection,
    O2Sm,
    LogCorr,
    Count
};
}  // namespace LogCol

constexpr int kLogColumnCount = LogCol::Count;
using LogRow = std::array<int32_t, kLogColumnCount>;

// What the telemetry thread hands the user-interface thread: its error text and the report of
// that failure (when ShowError) and its stop, for the run it belongs to.
struct ThreadHandOver {
    quint64 Run = 0;
    QString ErrorText;
    FailureReport ErrorReport;
    bool ShowError = false;
    bool Stop = false;
};

class TTelemetrySink {
public:
    explicit TTelemetrySink(TRXTX* link) : Link(link) {}
    virtual ~TTelemetrySink() = default;
    TTelemetrySink(const TTelemetrySink&) = delete;
    TTelemetrySink& operator=(const TTelemetrySink&) = delete;

    // Appends one row (called on the telemetry thread, while other threads may read the rows).
    virtual void AppendRow(const LogRow& row) = 0;
    // Called on the telemetry thread: passes the hand-over on to the user-interface thread.
    // Never waits on that thread.
    virtual void PostThreadHandOver(ThreadHandOver handOver) = 0;

    // The link the thread reads.
    TRXTX* Link;
    // Shared with the telemetry thread.
    std::atomic<uint8_t> DataPresent{0};
    std::atomic<uint8_t> MarkerDown{0};
    std::atomic<int32_t> CurrentCorrection{0};
    // The last value of each frame sub-channel, kept from run to run (telemetry thread only).
    std::array<uint8_t, 4> SubChannel{};
};
