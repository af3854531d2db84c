#pragma once
// Helpers of the log tests: an application object for queued calls, event pumping, frame
// builders, a recording telemetry sink, a recording chart view and a log on a link.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "link/Logthread_.h"
#include "link/Rxtx.h"
#include "log/ILogView.h"
#include "log/Log_iat_ect_corr.h"
#include "log/Oxygensensor.h"

// The queued hand-overs of the telemetry thread need an application object on this thread.
inline void EnsureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_log";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// Serves queued calls until pred holds or timeoutMs passed; returns pred().
inline bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred() && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

// A frame with its CRC byte appended.
inline std::vector<uint8_t> Frame(std::initializer_list<uint8_t> nine) {
    std::vector<uint8_t> f(nine);
    f.push_back(FrameCrc8(f.data(), f.size()));
    return f;
}

inline LogFrame ToLogFrame(const std::vector<uint8_t>& bytes) {
    LogFrame frame;
    std::copy_n(bytes.begin(), LogFrame::kSize, frame.Bytes.begin());
    return frame;
}

// A good frame whose "Converter" byte numbers it and whose other bytes vary with it.
inline std::vector<uint8_t> NumberedFrame(int n, int subChannel = 0, uint8_t value = 0) {
    return Frame({static_cast<uint8_t>(n), static_cast<uint8_t>(subChannel), 100,
                  static_cast<uint8_t>(n * 3), 20, 0x05, 0xDC, static_cast<uint8_t>(40 + n % 7),
                  value});
}

inline void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// The numbered frames first to last, the first one a run's liveness frame.
inline std::vector<uint8_t> Frames(int first, int last, int subChannel = 0, uint8_t value = 0) {
    std::vector<uint8_t> out;
    for (int n = first; n <= last; ++n) Append(out, NumberedFrame(n, subChannel, value));
    return out;
}

inline std::vector<int32_t> ColumnValues(const Log& log, int column) {
    std::lock_guard lock(log.ColumnsLock);
    std::vector<int32_t> v(log.Columns[column].size());
    if (!v.empty()) log.Columns[column].CopyOut(0, static_cast<int32_t>(v.size()), v.data());
    return v;
}

// Takes the telemetry thread's rows and hand-overs in place of a log; safe to read while the
// thread writes.
class RecordingSink : public TTelemetrySink {
public:
    explicit RecordingSink(TRXTX* link = nullptr) : TTelemetrySink(link) {}
    void AppendRow(const LogRow& row) override {
        std::lock_guard hold(lock_);
        rows_.push_back(row);
    }
    void PostThreadHandOver(ThreadHandOver handOver) override {
        std::lock_guard hold(lock_);
        handOvers_.push_back(std::move(handOver));
    }

    std::vector<LogRow> Rows() const {
        std::lock_guard hold(lock_);
        return rows_;
    }
    std::vector<int32_t> Column(int column) const {
        std::vector<int32_t> v;
        for (const LogRow& row : Rows()) v.push_back(row[column]);
        return v;
    }
    std::vector<ThreadHandOver> HandOvers() const {
        std::lock_guard hold(lock_);
        return handOvers_;
    }
    void ClearRows() {
        std::lock_guard hold(lock_);
        rows_.clear();
    }

private:
    mutable std::mutex lock_;
    std::vector<LogRow> rows_;
    std::vector<ThreadHandOver> handOvers_;
};

// Records what the log tells its chart.
class RecordingLogView : public ILogView {
public:
    void SetAxisRanges(double timeMin, double timeMax, double valueMin, double valueMax) override {
        Axes = {timeMin, timeMax, valueMin, valueMax};
        ++AxisCalls;
    }
    void AssignCurves(const std::vector<LogCurve>& curves) override {
        Curves = curves;
        ++Draws;
    }
    const LogCurve* Curve(const QString& title) const {
        for (const auto& c : Curves)
            if (c.Title == title) return &c;
        return nullptr;
    }

    std::array<double, 4> Axes{};
    int AxisCalls = 0;
    std::vector<LogCurve> Curves;
    int Draws = 0;
};

// A log on a link to a port the test serves, with its chart and message boxes recorded. A test
// fixture derives from it after a base that holds the port's other end, so that the port is
// there first and goes last; a run still under way at the end is stopped.
struct LogOnLink {
    RecordingMessages messages;
    TVorkaBroadcaster bus;
    TRXTX link{&bus};
    std::unique_ptr<Log> log;
    RecordingLogView view;

    LogOnLink(const std::string& port, int timeoutMs) {
        EnsureApp();
        link.SetComPort(QString::fromStdString(port));
        link.SetTimeoutMs(timeoutMs);
        log = std::make_unique<Log>(nullptr, &link, &bus);
        log->SetView(&view);
    }
    ~LogOnLink() {
        try {
            if (log->Thread) log->StopLogging();
        } catch (const std::exception&) {
        }
        log.reset();
    }

    bool WaitRows(int n, int ms = 5000) {
        return PumpUntil([&] { return log->Rows() >= n; }, ms);
    }
    // Serves the thread's hand-overs until the run has ended by itself.
    bool WaitIdle(int ms = 5000) {
        return PumpUntil([&] { return !log->Thread; }, ms);
    }
};
