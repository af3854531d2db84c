#pragma once
// The engine log: fourteen columns of 32-bit values, one row per accepted telemetry frame (10 ms
// of engine time), the settings of live autocorrection, the logging runs with their telemetry
// thread, the ".log" files and the model side of the log chart (view rows, decimation, view
// stack).
#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "link/Vorkabroadcaster.h"
#include "log/ILogView.h"
#include "log/LogColumn.h"

class QTimer;
class TRXTX;
class TLogThread;
class Table;
class XrpmTable;

// The newest rows of every column, copied under the lock. Columns[c] holds the values of rows
// FirstRow to Rows - 1 that column c has (a loaded log has no IatCorrection or EctCorrection).
struct LogTail {
    int32_t Rows = 0;
    int32_t FirstRow = 0;
    std::array<std::vector<int32_t>, kLogColumnCount> Columns;
};

// What the telemetry thread hands the user-interface thread: its error text (when ShowError)
// and its stop, for the run it belongs to.
struct ThreadHandOver {
    quint64 Run = 0;
    QString ErrorText;
    bool ShowError = false;
    bool Stop = false;
};

// Engine speed from a 16-bit period: 1500000 / period, halves to even; a period of 0 gives 1.
int RpmFromPeriod(int period);

class Log : public QObject, public TSubscriber {
    Q_OBJECT

public:
    Log(XrpmTable* xrpm, TRXTX* link, TVorkaBroadcaster* bus, QObject* parent = nullptr);
    ~Log() override;
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void Dispatch(const TMsgBase& msg) override;
    // Begins a run: purges the link, sends "sl", starts the telemetry thread and LogTimer. A
    // start during a run is ignored; a failure at the port leaves the log as it was.
    void StartLogging(int o2SensorType);
    // Ends a run: stops LogTimer and the thread, sends "s", joins the thread, smooths "O2SM" and
    // shows the whole run. A failed "s" still ends the run, then the exception goes on.
    void StopLogging();
    // Empties all fourteen columns; their memory stays for the next run (a load frees it).
    void Clear();
    void RefreshChart();
    // Fills "O2SM" with the 40-row centred mean of "O2" for rows From to To - 1 whose whole
    // window exists; From below 20 does nothing.
    void ComputeO2Smooth(int from, int to);

    // The 100 ms live tick while logging runs.
    void TimerTick();

    // Appends one row to every column under ColumnsLock (the telemetry thread).
    void AppendRow(const LogRow& row);
    // The number of rows (the length of "Converter"), read under the lock.
    int32_t Rows() const;
    // The newest count rows into tail (its vectors are reused), read under the lock; costs the
    // same at any log length.
    void ReadNewestRows(int32_t count, LogTail& tail) const;
    // Bytes held by the columns' storage.
    size_t ColumnMemoryBytes() const;

    // ".log" files.
    void SaveToFile(const QString& path);
    void LoadFromFile(const QString& path);

    // Log chart model.
    static double RowToTime(int32_t row);
    void ResetView();
    void SetDecimation(int32_t rows);
    void Redraw(int32_t step);
    // The curves of the view at the given step, in the chart's series order.
    std::vector<LogCurve> BuildCurves(int32_t step) const;
    int GetTableValue(int maf) const;

    // Columns, in ".log" row order; guarded by ColumnsLock while a telemetry thread exists.
    LogColumns Columns;
    mutable std::mutex ColumnsLock;

    // The telemetry thread of the run under way; null when idle.
    std::unique_ptr<TLogThread> Thread;
    TVorkaBroadcaster* Bus;
    XrpmTable* Xrpm;
    TRXTX* Link;
    class Table* Table = nullptr;
    ILogView* View = nullptr;
    std::unique_ptr<QTimer> LogTimer;

    // Live autocorrection settings, copied in by the main window before a start.
    int ForcedIdleRpm = 1200;
    int ForcedIdleTps = 2;
    int FastIntervalTicks = 2;
    int FineIntervalTicks = 4;
    int FastIntervalRows = 0;
    int FineIntervalRows = 0;
    int AutocorrTarget = 0;
    uint8_t AutocorrOn = 0;
    uint8_t Toyota = 0;
    int MafDelta = 10;
    int HeaderTpsMin = 0;
    int HeaderTpsMax = 0;
    int MafLimit = 0;
    int O2Target = 0;
    int O2FromDash = 147;

    // Shared with the telemetry thread.
    std::atomic<uint8_t> DataPresent{0};
    std::atomic<uint8_t> MarkerDown{0};
    std::atomic<int32_t> CurrentCorrection{0};
    // The last value of each frame sub-channel, kept from run to run (telemetry thread only).
    std::array<uint8_t, 4> SubChannel{};

    uint8_t Logging = 0;
    uint8_t NotLogging = 1;
    int O2SensorType = 0;

    // Log chart model.
    int32_t ViewFirst = 0;
    int32_t ViewLast = 0;
    int32_t Decimation = 1;
    QString StepText;
    int32_t MaxMafInLog = 0;
    std::vector<TZoomBufer> ViewStack;
    double TimeAxisMin = 0;
    double TimeAxisMax = 0;
    double ValueAxisMin = -30;
    double ValueAxisMax = 300;

    // Called on the telemetry thread: queues the hand-over and asks the user-interface thread,
    // by a queued call, to take it. Never waits.
    void PostThreadHandOver(ThreadHandOver handOver);

private:
    // The queued call: takes the waiting hand-overs on the user-interface thread.
    Q_INVOKABLE void TakeThreadHandOvers();
    // Shows the error, then broadcasts the stop; dropped when its run is no longer under way.
    void TakeThreadHandOver(const ThreadHandOver& handOver);
    bool IsCurrentRun(quint64 run) const;
    void EndRun(std::unique_ptr<TLogThread> thread);
    void ShowWholeLog(int32_t decimationRows);
    void SetAxisRanges(double timeMin, double timeMax, double valueMin, double valueMax);
    bool WriteLogFile(const QString& path);
    // The value of a data series at a row; the caller holds ColumnsLock.
    double SeriesValue(int series, int32_t row) const;

    quint64 lastRun_ = 0;
    // The hand-overs on their way from the telemetry thread; the mutex makes the passage plain
    // to the race checker, which cannot see into Qt's event queue.
    std::mutex handOverLock_;
    std::vector<ThreadHandOver> handOvers_;
};

extern const char* const kLogSaveErrorText;
extern const char* const kLogLoadErrorText;
extern const char* const kLoadWhileLoggingText;
