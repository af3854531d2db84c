#pragma once
// Helpers of the log tests: the telemetry helpers, a recording chart view and a log on a link.
#include <QTemporaryDir>

#include "TelemetryTestSupport.h"
#include "log/ILogView.h"
#include "log/Log_iat_ect_corr.h"
#include "log/Oxygensensor.h"

inline std::vector<int32_t> ColumnValues(const Log& log, int column) {
    std::lock_guard lock(log.ColumnsLock);
    std::vector<int32_t> v(log.Columns[column].size());
    if (!v.empty()) log.Columns[column].CopyOut(0, static_cast<int32_t>(v.size()), v.data());
    return v;
}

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
