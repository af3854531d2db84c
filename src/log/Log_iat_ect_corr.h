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

#include "common/ModifierKeys.h"
#include "link/TelemetrySink.h"
#include "link/Vorkabroadcaster.h"
#include "log/ILogView.h"
#include "log/LiveSettings.h"
#include "log/LogColumn.h"
#include "log/Oxygensensor.h"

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

// Engine speed from a 16-bit period: 1500000 / period, halves to even; a period of 0 gives 1.
int RpmFromPeriod(int period);

// The live settings change as a whole through SetLiveSettings, with one exception by design: the
// reference bar's SetO2Reference also sets AutocorrTarget, since learning's reference line is
// autocorrection's target.
class Log : public QObject, public TSubscriber, public TTelemetrySink {
    Q_OBJECT

public:
    Log(XrpmTable* xrpm, TRXTX* link, TVorkaBroadcaster* bus, QObject* parent = nullptr);
    ~Log() override;
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void Dispatch(const TMsgBase& msg) override;
    // Begins a run: purges the link, sends "sl", starts the telemetry thread and LogTimer. A
    // start during a run is ignored; a failure at the port leaves the log as it was.
    void StartLogging(LambdaSensor o2SensorType);
    // Ends a run: stops LogTimer and the thread, sends "s", joins the thread, smooths "O2SM" and
    // shows the whole run. A failed "s" still ends the run, then the exception goes on.
    void StopLogging();
    // Empties all fourteen columns; their memory stays for the next run (a load frees it).
    void Clear();
    void RefreshChart();

    // The live autocorrection settings, handed over as one value: by the window before a start
    // and whenever one of its controls changes a setting.
    void SetLiveSettings(const LiveSettings& settings);
    const LiveSettings& GetLiveSettings() const;
    // The correction in force and the held marker key, which every logged row takes ("Corr",
    // "Marker"); the window's correction controls and marker key set them.
    void SetCurrentCorrection(int value);
    void SetMarkerDown(bool down);
    // Fills "O2SM" with the 40-row centred mean of "O2" for rows From to To - 1 whose whole
    // window exists; From below 20 does nothing.
    void ComputeO2Smooth(int from, int to);

    // The 100 ms live tick while logging runs: the dashboard record for the newest row, then,
    // once more than 120 rows exist, the autocorrection decision (LogTimerTick.cpp).
    void TimerTick();

    // Learning from the shown rows (LogLearning.cpp). The setters redraw the chart's lines.
    void SetMafLimit(int value);
    void SetO2Target(int value);
    // The reference line of learning, also the target of live autocorrection: the one setter of
    // AutocorrTarget besides SetLiveSettings.
    void SetO2Reference(int value);
    // Moves each table point that the shown rows pass through by one code toward the mixture
    // that "O2SM" asks for; rows without a computed "O2SM" take no part. Each point is set with
    // the modifiers the command found held (Table::SetTab1Point).
    void LearnFromO2(LambdaSensor o2SensorType, bool toyota, ModifierKeys keys);
    // Copies the converter output logged at each airflow code into the table.
    void CopyConverterToTable(ModifierKeys keys);

    // Appends one row to every column under ColumnsLock (the telemetry thread).
    void AppendRow(const LogRow& row) override;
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
    // Draws the view at the given step; nothing while a run is under way. A log of fewer than
    // 118 rows is not drawn: the chart is left without curves and DataPresent is 0.
    void Redraw(int32_t step);
    // The curves of the view at the given step, in the chart's series order.
    std::vector<LogCurve> BuildCurves(int32_t step) const;
    int GetTableValue(int maf) const;

    // Log chart set-up, zoom, pan and edits (LogChartModel.cpp).
    // Binds the chart and the main table, sets the axes, titles and toggle states, empties the log.
    void InitChart(ILogView* view, class Table* table);
    // Binds a view to the log as it stands, without the chart set-up.
    void SetView(ILogView* view);
    // A view going away: the log forgets it when it is the one bound.
    void DetachView(const ILogView* view);
    void SetAxisTitles(const QString& valueTitle, const QString& timeTitle);
    // The row of a time in milliseconds (a part of 10 ms dropped).
    static int32_t TimeToRow(double time);
    // The chart has set its axes to a zoom rectangle: the view follows and is pushed.
    void ChartZoom(double timeMin, double timeMax, double valueMin, double valueMax);
    // Back to the view below the top of the stack; the whole-log entry is never removed.
    void ChartUndoZoom();
    // The chart has panned its axes: the view follows, and the entry below the top moves to it.
    void ChartPan(double timeMin, double timeMax, double valueMin, double valueMax);
    void SetTableValue(int maf, int value, ModifierKeys keys);
    // An edit from the chart at a time (ms) and a value: the table point at the MAF code of the
    // drawn "MAF" point nearest that time takes the value, limited to 0..255, when the code lies
    // above MafLimit; then redraws. Returns whether a point was set.
    bool EditTableAt(double time, double value, ModifierKeys keys);
    // A toggle button was clicked and is now down or up.
    void SeriesButtonClick(int button, bool down);
    // The index of the point nearest to a time among ascending x values, -1 outside them.
    static int NearestPointByTime(const std::vector<double>& x, double time);
    // The same, taking the first point before them and the last after them; -1 without points.
    static int PointNearTime(const std::vector<double>& x, double time);
    // Hint texts for point `index` of drawn series `series`: on a press, and on a move with the
    // cursor at a time (ms), where a horizontal line reads the "O2" curve.
    QString PressHintText(int series, int index) const;
    QString MoveHintText(int series, int index, double time) const;
    // The hint of an edit from the chart: the value it sets, limited as the edit limits it.
    QString EditHintText(double value) const;

    // Columns, in ".log" row order; guarded by ColumnsLock while a telemetry thread exists.
    LogColumns Columns;
    mutable std::mutex ColumnsLock;

    // The telemetry thread of the run under way; null when idle.
    std::unique_ptr<TLogThread> Thread;
    TVorkaBroadcaster* Bus;
    XrpmTable* Xrpm;
    class Table* Table = nullptr;
    std::unique_ptr<QTimer> LogTimer;

    int HeaderTpsMin = 0;
    int HeaderTpsMax = 0;
    int MafLimit = 0;
    int O2Target = 0;
    int O2FromDash = 147;

    // Live timer state: one set for the program, kept across ticks and runs.
    static constexpr int kNoPrevMean = 1024;  // no "O2" mean reaches it
    unsigned TickCounter = 0;                 // ticks counted toward the next decision
    unsigned Crossings = 0;                   // target crossings in the current approach
    int PrevMean = kNoPrevMean;               // "O2" mean of the previous decision

    // Rows O2SmoothFirst to O2SmoothEnd - 1 of "O2SM" hold computed means; every other row
    // holds the placeholder 0 of a run or of an older file, which is no reading.
    int32_t O2SmoothFirst = 0;
    int32_t O2SmoothEnd = 0;

    uint8_t Logging = 0;
    uint8_t NotLogging = 1;
    LambdaSensor O2SensorType = LambdaSensor::ZeroToOneVolt;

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
    QString ValueAxisTitle;
    QString TimeAxisTitle;
    // The curves as the chart last received them, in series order.
    std::vector<LogCurve> DrawnCurves;
    // Down state of the toggle buttons: 13 series, then the "MAF" point markers.
    std::array<bool, kLogSeriesButtons> SeriesButtonDown{};

    // Called on the telemetry thread: queues the hand-over and asks the user-interface thread,
    // by a queued call, to take it. Never waits.
    void PostThreadHandOver(ThreadHandOver handOver) override;

private:
    ILogView* View = nullptr;
    LiveSettings live_;

    // The queued call: takes the waiting hand-overs on the user-interface thread.
    Q_INVOKABLE void TakeThreadHandOvers();
    // Shows the error, then broadcasts the stop; dropped when its run is no longer under way.
    void TakeThreadHandOver(ThreadHandOver& handOver);
    bool IsCurrentRun(quint64 run) const;
    void EndRun(std::unique_ptr<TLogThread> thread);
    void ShowWholeLog(int32_t decimationRows);
    void ShowNoCurves();
    void SetAxisRanges(double timeMin, double timeMax, double valueMin, double valueMax);
    // Writes the file; the text to show when that fails, else null.
    const char* WriteLogFile(const QString& path);
    // The value of a data series at a row; the caller holds ColumnsLock.
    double SeriesValue(int series, int32_t row) const;

    // Live timer (LogTimerTick.cpp).
    int32_t AveragingRows() const;
    void SendDashData(const LogTail& tail, int32_t n);
    void SendAutocorrStep(const LogTail& tail, int32_t n);
    void Decide(const LogTail& tail, int32_t n, TMsgAutocorrStep& msg);
    void HoldCorrection(TMsgAutocorrStep& msg, AutocorrDecision decision);
    bool IsForcedIdle(const LogTail& tail);
    bool HasLearnedPoint(int mafMin, int mafMax) const;
    bool PaceReached(const LogTail& tail, TMsgAutocorrStep& msg, unsigned& crossingLimit);
    void DecideStep(int mean, unsigned crossingLimit, TMsgAutocorrStep& msg);
    int ThrottlePercent(int raw);

    // Learning (LogLearning.cpp).
    struct LearningRow {
        int32_t Maf;
        int32_t Converter;
        int32_t O2Sm;
    };
    void ShownRows(bool smoothedOnly, int32_t& first, int32_t& last) const;
    std::vector<LearningRow> FirstRowPerCode(int32_t first, int32_t last) const;
    int O2Delta(int o2Sm, LambdaSensor o2SensorType, bool toyota) const;
    void LearnPoint(const LearningRow& row, int delta, ModifierKeys keys);
    void FinishLearning();
    // Notes the computed "O2SM" rows: those ComputeO2Smooth filled, or those a loaded file holds.
    void NoteO2SmoothRows(int32_t first, int32_t end);
    void NoteStoredO2Smooth();

    LogTail tickTail_;          // the tick's copy of the newest rows, reused
    bool tickRunning_ = false;  // a tick is under way (a box shown inside it runs the event loop)

    quint64 lastRun_ = 0;
    // The hand-overs on their way from the telemetry thread; the mutex makes the passage plain
    // to the race checker, which cannot see into Qt's event queue.
    std::mutex handOverLock_;
    std::vector<ThreadHandOver> handOvers_;
};

extern const char* const kLogSaveErrorText;
extern const char* const kCantDeleteLogText;
extern const char* const kLogLoadErrorText;
extern const char* const kLoadWhileLoggingText;
