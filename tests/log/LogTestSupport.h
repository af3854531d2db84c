#pragma once
// Helpers of the log tests: an application object for queued calls, event pumping, frame
// builders and a recording chart view.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "link/Logthread_.h"
#include "log/ILogView.h"
#include "log/Log_iat_ect_corr.h"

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
