#pragma once
// Helpers of the telemetry tests: an application object for queued calls, event pumping, frame
// builders, lambda conversions and a recording telemetry sink.
#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "link/Logthread_.h"
#include "link/Rxtx.h"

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

// A conversion of the lambda code by a sensor list index and a function of the code.
inline O2Conversion MakeO2Conversion(int sensorType, const std::function<int32_t(int)>& value) {
    O2Conversion conversion;
    conversion.O2SensorType = sensorType;
    for (int code = 0; code < 256; ++code) conversion.Values[code] = value(code);
    return conversion;
}

// The conversion of a raw signal: each code stands for itself.
inline O2Conversion RawO2Conversion() {
    return MakeO2Conversion(0, [](int code) { return code; });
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
