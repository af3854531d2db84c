#include "log/Log_iat_ect_corr.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "common/FailureReport.h"
#include "common/Messages.h"
#include "common/Numbers.h"
#include "common/SaveFile.h"
#include "link/Logthread_.h"
#include "link/Rxtx.h"
#include "log/LogFileCodec.h"
#include "log/Oxygensensor.h"
#include "tables/Table_iat_ect_corr.h"

const char* const kLogSaveErrorText = "Log file save error";
const char* const kCantDeleteLogText = "Can't delete file before saving";
const char* const kLogLoadErrorText = "Log file load error";
const char* const kLoadWhileLoggingText =
    "Stop logging before loading a log file\nОстановите запись лога перед загрузкой файла";

namespace {

constexpr int kLogTimerMs = 100;
constexpr int32_t kMinRowsToDraw = 118;
constexpr int32_t kPointsPerView = 430;
constexpr int32_t kSmoothFrom = 30;
constexpr int kStopQuietMs = 30;  // three frames' time at 9600 baud without a byte
constexpr int kStopDrainLimitMs =
    1000;                            // a converter that keeps streaming delays a stop at most this
constexpr int32_t kSmoothHalf = 20;  // the window: 20 rows before the row, 19 after
constexpr int32_t kSmoothWindow = 2 * kSmoothHalf;
constexpr double kValueAxisMax = 300;
constexpr int64_t kValueAxisMin = -30;
constexpr int32_t kFileBlockRows = LogColumn::kChunkSize;

}  // namespace

int RpmFromPeriod(int period) {
    const long double p = period == 0 ? 1500000.0L : static_cast<long double>(period);
    return static_cast<int>(RoundHalfEven(1500000.0L / p));
}

Log::Log(XrpmTable* xrpm, TRXTX* link, TVorkaBroadcaster* bus, QObject* parent)
    : QObject(parent),
      TTelemetrySink(link),
      Bus(bus),
      Xrpm(xrpm),
      LogTimer(std::make_unique<QTimer>()) {
    LogTimer->setInterval(kLogTimerMs);
    connect(LogTimer.get(), &QTimer::timeout, this,
            [this] { RunGuarded([this] { TimerTick(); }); });
    SetDecimation(0);
    if (Bus) Bus->Subscribe(this);
}

Log::~Log() {
    // No command to the converter here: the window stops logging before it frees the log.
    if (Thread) {
        Thread->Terminate();
        Thread->WaitFor();
        Thread.reset();
    }
}

void Log::SetLiveSettings(const LiveSettings& settings) {
    live_ = settings;
}

const LiveSettings& Log::GetLiveSettings() const {
    return live_;
}

void Log::SetCurrentCorrection(int value) {
    CurrentCorrection.store(value);
}

void Log::SetMarkerDown(bool down) {
    MarkerDown.store(down ? 1 : 0);
}

void Log::Dispatch(const TMsgBase& msg) {
    switch (msg.Msg) {
        case MSG_LOG_START:
            StartLogging(LambdaSensorAt(static_cast<const TMsgLogStart&>(msg).O2SensorType));
            break;
        case MSG_LOG_STOP:
            StopLogging();
            break;
        default:
            TSubscriber::Dispatch(msg);
    }
}

void Log::StartLogging(LambdaSensor o2SensorType) {
    if (Thread) return;  // one run, one thread at a time
    // The port comes first: a start that fails there leaves the previous log untouched.
    Link->ClearInOut();
    Link->ClearOut();
    Link->Write("sl", 2);
    O2SensorType = o2SensorType;
    Clear();
    DataPresent = 0;
    Logging = 1;
    try {
        Thread =
            std::make_unique<TLogThread>(false, O2ConversionOf(o2SensorType), this, ++lastRun_);
    } catch (...) {
        Logging = 0;
        throw;
    }
    LogTimer->start();
    NotLogging = 0;
}

void Log::StopLogging() {
    LogTimer->stop();
    std::unique_ptr<TLogThread> thread = std::move(Thread);
    if (thread) thread->Terminate();
    NotLogging = 1;
    std::exception_ptr failure;
    try {
        Link->Write("s", 1);
    } catch (...) {
        if (!thread) throw;
        // The port vanished: the run still ends, so that it can be smoothed and drawn.
        failure = std::current_exception();
    }
    if (!thread) return;
    EndRun(std::move(thread));
    if (failure) std::rethrow_exception(failure);
    // Frames sent before the converter took "s" would otherwise lead the next exchange's reply.
    Link->DrainUntilQuiet(kStopQuietMs, kStopDrainLimitMs);
}

void Log::EndRun(std::unique_ptr<TLogThread> thread) {
    Logging = 0;
    // The thread reads at most one link time-out longer; it never waits on this thread.
    thread->WaitFor();
    thread.reset();
    // A run that brought no frame shows no curve of the log before it.
    if (!DataPresent) return ShowNoCurves();
    ResetView();
    ComputeO2Smooth(kSmoothFrom, ViewLast);
    SetDecimation(Rows() - 2);
    Redraw(Decimation);
    ViewStack.push_back({0, std::max(Rows() - 1, 0), ValueAxisMin, ValueAxisMax});
}

bool Log::IsCurrentRun(quint64 run) const {
    return Thread && Thread->Run == run;
}

void Log::PostThreadHandOver(ThreadHandOver handOver) {
    {
        std::lock_guard lock(handOverLock_);
        handOvers_.push_back(std::move(handOver));
    }
    QMetaObject::invokeMethod(this, "TakeThreadHandOvers", Qt::QueuedConnection);
}

void Log::TakeThreadHandOvers() {
    std::vector<ThreadHandOver> waiting;
    {
        std::lock_guard lock(handOverLock_);
        waiting.swap(handOvers_);
    }
    for (ThreadHandOver& handOver : waiting) TakeThreadHandOver(handOver);
}

void Log::TakeThreadHandOver(ThreadHandOver& handOver) {
    if (!IsCurrentRun(handOver.Run)) return;
    RunGuarded([&] {
        // The thread's error is told once, whoever met its failure first (told before the box
        // shows, for what runs while it waits).
        if (handOver.ShowError && handOver.ErrorReport.Claim())
            Messages().ShowMessage(handOver.ErrorText);
        // The user may have stopped the run while the box was shown.
        if (handOver.Stop && IsCurrentRun(handOver.Run)) {
            TMsgLogStop msg;
            if (Bus)
                Bus->Broadcast(msg);
            else
                StopLogging();
        }
    });
}

void Log::Clear() {
    std::lock_guard lock(ColumnsLock);
    for (auto& column : Columns) column.clear();
    O2SmoothFirst = O2SmoothEnd = 0;
}

void Log::RefreshChart() {
    if (DataPresent) Redraw(Decimation);
}

void Log::ComputeO2Smooth(int from, int to) {
    if (from < kSmoothHalf) return;
    std::lock_guard lock(ColumnsLock);
    const LogColumn& o2 = Columns[LogCol::O2];
    LogColumn& smooth = Columns[LogCol::O2Sm];
    // Only rows whose whole window exists; the others keep their value.
    const int32_t end = std::min({to, o2.size() - (kSmoothHalf - 1), smooth.size()});
    if (from >= end) return;
    int64_t sum = 0;
    for (int32_t k = from - kSmoothHalf; k < from + kSmoothHalf; ++k) sum += o2[k];
    for (int32_t r = from; r < end; ++r) {
        smooth[r] = static_cast<int32_t>(sum / kSmoothWindow);
        if (r + 1 < end) sum += o2[r + kSmoothHalf] - o2[r - kSmoothHalf];
    }
    NoteO2SmoothRows(from, end);
}

void Log::AppendRow(const LogRow& row) {
    std::lock_guard lock(ColumnsLock);
    for (int c = 0; c < kLogColumnCount; ++c) Columns[c].push_back(row[c]);
}

int32_t Log::Rows() const {
    std::lock_guard lock(ColumnsLock);
    return Columns[LogCol::Converter].size();
}

void Log::ReadNewestRows(int32_t count, LogTail& tail) const {
    std::lock_guard lock(ColumnsLock);
    tail.Rows = Columns[LogCol::Converter].size();
    tail.FirstRow = std::max(0, tail.Rows - std::max(count, 0));
    for (int c = 0; c < kLogColumnCount; ++c) {
        const int32_t end = std::min(tail.Rows, Columns[c].size());
        const int32_t n = std::max(0, end - tail.FirstRow);
        tail.Columns[c].resize(n);
        if (n > 0) Columns[c].CopyOut(tail.FirstRow, n, tail.Columns[c].data());
    }
}

size_t Log::ColumnMemoryBytes() const {
    std::lock_guard lock(ColumnsLock);
    size_t bytes = 0;
    for (const auto& column : Columns) bytes += column.MemoryBytes();
    return bytes;
}

// ---- ".log" files ----

void Log::SaveToFile(const QString& path) {
    if (Rows() == 0) return;
    const QString name = path.endsWith(".log", Qt::CaseSensitive) ? path : path + ".log";
    RunGuarded([&] {
        if (const char* failure = WriteLogFile(name)) Messages().ShowMessage(failure);
    });
}

const char* Log::WriteLogFile(const QString& path) {
    // A temporary file renamed over the old one: a failed save keeps the old file.
    QSaveFile file(path);
    // Something of that name that cannot be replaced stands where the old file would be deleted.
    if (!file.open(QIODevice::WriteOnly))
        return QFileInfo::exists(path) ? kCantDeleteLogText : kLogSaveErrorText;
    uint8_t header[LogFileCodec::kHeaderSize];
    LogFileCodec::EncodeHeader(HeaderTpsMin, HeaderTpsMax, header);
    if (file.write(reinterpret_cast<const char*>(header), sizeof header) != sizeof header)
        return kLogSaveErrorText;
    std::vector<int32_t> values[kLogColumnCount];
    const int32_t* columns[kLogColumnCount];
    for (int c = 0; c < kLogColumnCount; ++c) {
        values[c].resize(kFileBlockRows);
        columns[c] = values[c].data();
    }
    std::vector<uint8_t> bytes(size_t{kFileBlockRows} * LogFileCodec::kRowSize);
    const int32_t rows = Rows();
    for (int32_t first = 0; first < rows; first += kFileBlockRows) {
        const int32_t n = std::min(kFileBlockRows, rows - first);
        {
            // The rows are copied a block at a time, so a run under way is held up briefly.
            std::lock_guard lock(ColumnsLock);
            for (int c = 0; c < kLogColumnCount; ++c)
                Columns[c].CopyOut(first, n, values[c].data());
        }
        LogFileCodec::EncodeRows(columns, n, bytes.data());
        const qint64 size = qint64{n} * LogFileCodec::kRowSize;
        if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size)
            return kLogSaveErrorText;
    }
    return CommitSaveFile(file) ? nullptr : kLogSaveErrorText;
}

void Log::LoadFromFile(const QString& path) {
    if (Logging) {
        Messages().ShowMessage(QString::fromUtf8(kLoadWhileLoggingText));
        return;
    }
    RunGuarded([&] {
        LogFileContent content;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !LogFileCodec::Read(file, content)) {
            Messages().ShowMessage(path + kLogLoadErrorText);
            return;
        }
        {
            std::lock_guard lock(ColumnsLock);
            Columns.swap(content.Columns);
        }
        NoteStoredO2Smooth();
        HeaderTpsMin = content.TpsMin;
        HeaderTpsMax = content.TpsMax;
        DataPresent = 0;
        ShowWholeLog(Rows() - 1);
    });
}

void Log::ShowWholeLog(int32_t decimationRows) {
    ResetView();
    SetDecimation(decimationRows);
    Redraw(Decimation);
    ViewStack.push_back({0, std::max(Rows() - 1, 0), ValueAxisMin, ValueAxisMax});
}

// ---- Log chart model ----

double Log::RowToTime(int32_t row) {
    return row * 10.0;
}

void Log::SetAxisRanges(double timeMin, double timeMax, double valueMin, double valueMax) {
    TimeAxisMin = timeMin;
    TimeAxisMax = timeMax;
    ValueAxisMin = valueMin;
    ValueAxisMax = valueMax;
    if (View) View->SetAxisRanges(timeMin, timeMax, valueMin, valueMax);
}

void Log::ResetView() {
    int64_t bound = kValueAxisMin;
    {
        std::lock_guard lock(ColumnsLock);
        ViewFirst = 0;
        // A log of fewer than two rows still gets a view of row 0.
        ViewLast = std::max(Columns[LogCol::Converter].size() - 2, 0);
        MaxMafInLog = 0;
        const LogColumn& maf = Columns[LogCol::Maf];
        const LogColumn* signedColumns[] = {&Columns[LogCol::Corr], &Columns[LogCol::IatCorrection],
                                            &Columns[LogCol::EctCorrection],
                                            &Columns[LogCol::LogCorr]};
        // A chunk of rows at a time; only a chunk holding a value below the bound is walked row
        // by row, in the order that decides the bound.
        const int32_t rows = maf.size() - 1;
        for (int32_t at = 0; at < rows;) {
            const int32_t n =
                std::min(LogColumn::kChunkSize - (at & LogColumn::kChunkMask), rows - at);
            const int32_t* mafValues = maf.ValuesFrom(at);
            MaxMafInLog = std::max(MaxMafInLog, *std::max_element(mafValues, mafValues + n));
            bool below = false;
            for (const LogColumn* column : signedColumns) {
                // A column that a loaded log leaves empty takes no part.
                const int32_t held = std::clamp(column->size() - at, 0, n);
                const int32_t* v = held > 0 ? column->ValuesFrom(at) : nullptr;
                below = below || (held > 0 && *std::min_element(v, v + held) <
                                                  std::min<int64_t>(kValueAxisMin, bound));
            }
            for (int32_t i = at; below && i < at + n; ++i) {
                for (const LogColumn* column : signedColumns) {
                    if (i >= column->size()) continue;
                    const int64_t v = (*column)[i];
                    if (v < kValueAxisMin && v < bound) bound = v - 20;
                }
            }
            at += n;
        }
    }
    SetAxisRanges(RowToTime(0), RowToTime(ViewLast), static_cast<double>(bound), kValueAxisMax);
    ViewStack.clear();
}

void Log::SetDecimation(int32_t rows) {
    const int32_t d = std::max(rows / kPointsPerView, 1);
    Decimation = d;
    const int seconds = (d % 6000) / 100;
    const int hundredths = d % 100;
    StepText = QString("%1.%2s").arg(seconds).arg(hundredths, 2, 10, QChar('0'));
}

void Log::Redraw(int32_t step) {
    if (Logging) return;
    if (Rows() < kMinRowsToDraw) {
        ShowNoCurves();
        return;
    }
    try {
        // What the chart shows, which hints and edits read; set before the chart is told.
        DrawnCurves = BuildCurves(step);
        if (View) View->AssignCurves(DrawnCurves);
    } catch (const std::exception&) {
        return;  // the curves stay as far as they were filled
    }
    DataPresent = 1;
}

int Log::GetTableValue(int maf) const {
    return Table ? Table->GetTab1Point(maf) : 0;
}

namespace {

enum class Source { Column, Tab, Zero, RpmHundreds, Line };

struct SeriesDef {
    const char* Title;
    Source From;
    int Column;
};

// The chart's series in their order; the last four are horizontal lines.
constexpr SeriesDef kSeries[] = {
    {"MAF", Source::Column, LogCol::Maf},
    {"TPS", Source::Column, LogCol::Tps},
    {"Converter", Source::Column, LogCol::Converter},
    {"Tab", Source::Tab, LogCol::Maf},
    {"Marker", Source::Column, LogCol::Marker},
    {"Enrichment", Source::Zero, 0},
    {"RPM/100", Source::RpmHundreds, LogCol::RpmPeriod},
    {"O2", Source::Column, LogCol::O2},
    {"Corr", Source::Column, LogCol::Corr},
    {"IAT", Source::Column, LogCol::Iat},
    {"ECT", Source::Column, LogCol::Ect},
    {"O2SM", Source::Column, LogCol::O2Sm},
    {"LogCorr", Source::Column, LogCol::LogCorr},
    {"MAFLimit", Source::Line, 0},
    {"O2Target", Source::Line, 1},
    {"O2FromDash", Source::Line, 2},
    {"MaxMafInLog", Source::Line, 3},
};

int32_t ValueAt(const LogColumn& column, int32_t row) {
    return row < column.size() ? column[row] : 0;
}

// Every series of the chart, in order, without points.
std::vector<LogCurve> EmptyCurves() {
    std::vector<LogCurve> curves;
    for (const SeriesDef& s : kSeries) curves.push_back({QString::fromLatin1(s.Title), {}, {}});
    return curves;
}

}  // namespace

// A log too short to draw shows no curves rather than those of the log before it, and the
// chart's gestures, which would read and edit by those curves, do nothing.
void Log::ShowNoCurves() {
    DrawnCurves = EmptyCurves();
    DataPresent = 0;
    if (View) View->AssignCurves(DrawnCurves);
}

std::vector<LogCurve> Log::BuildCurves(int32_t step) const {
    step = std::max(step, 1);
    std::vector<LogCurve> curves = EmptyCurves();
    std::lock_guard lock(ColumnsLock);
    const int32_t rows = Columns[LogCol::Converter].size();
    // One step beyond the view on each side, within the log.
    const int64_t first = std::max<int64_t>(int64_t{ViewFirst} - step, 0);
    const int64_t last = std::min<int64_t>(int64_t{ViewLast} + step, rows - 1);
    if (first > last) return curves;
    const int32_t n = static_cast<int32_t>((last - first) / step + 1);
    const int32_t lastDrawn = static_cast<int32_t>(first + int64_t{n - 1} * step);
    const int lines[] = {MafLimit, O2Target, O2FromDash, MaxMafInLog};
    for (size_t i = 0; i < curves.size(); ++i) {
        const SeriesDef& s = kSeries[i];
        LogCurve& curve = curves[i];
        if (s.From == Source::Line) {
            curve.X = {RowToTime(static_cast<int32_t>(first)), RowToTime(lastDrawn)};
            curve.Y = {double(lines[s.Column]), double(lines[s.Column])};
            continue;
        }
        curve.X.resize(n);
        curve.Y.resize(n);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t r = static_cast<int32_t>(first + int64_t{k} * step);
            curve.X[k] = RowToTime(r);
            curve.Y[k] = SeriesValue(static_cast<int>(i), r);
        }
    }
    return curves;
}

double Log::SeriesValue(int series, int32_t row) const {
    const SeriesDef& s = kSeries[series];
    switch (s.From) {
        case Source::Column:
            return ValueAt(Columns[s.Column], row);
        case Source::Tab:
            return GetTableValue(ValueAt(Columns[s.Column], row));
        case Source::RpmHundreds: {
            const int32_t period = ValueAt(Columns[s.Column], row);
            return period == 0 ? 0 : RpmFromPeriod(period) / 100;
        }
        default:
            return 0;
    }
}
