// Logging runs of the log and its telemetry thread against the emulated converter.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "ConverterEmulator.h"
#include "LogTestSupport.h"
#include "TestSupport.h"
#include "Timeouts.h"
#include "link/Errors.h"
#include "link/Rxtx.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

struct EmulatedConverter {
    emu::ConverterEmulator converter;
};

// The link waits patiently, so that only a silence of the converter ends a run, never a thread
// of the converter or of the program starved on a busy machine.
struct TelemetryE2E : ::testing::Test, EmulatedConverter, LogOnLink {
    TelemetryE2E() : LogOnLink(converter.SlavePath(), kPatientMs) {}

    void Start(LambdaSensor type = LambdaSensor::ZeroToOneVolt) {
        log->StartLogging(type);
        ASSERT_TRUE(converter.WaitForReceived("sl", kPatience));
    }
    // The run's end by itself, the silence after its last frame included.
    bool WaitIdle(int ms = kWholeRunMs) { return LogOnLink::WaitIdle(ms); }
    // The log's rows are the given frames, in order, each decoded from its bytes: the bytes
    // a column takes as they are, and the sub-channel value in the sub-channel's column.
    void ExpectRowsOf(const std::vector<emu::Frame>& frames) const {
        std::array<std::vector<int32_t>, kLogColumnCount> columns;
        for (int c = 0; c < kLogColumnCount; ++c) columns[c] = ColumnValues(*log, c);
        ASSERT_EQ(columns[LogCol::Converter].size(), frames.size());
        constexpr int kSubColumn[] = {LogCol::Iat, LogCol::Ect, LogCol::IatCorrection,
                                      LogCol::EctCorrection};
        for (size_t r = 0; r < frames.size(); ++r) {
            const emu::Frame& f = frames[r];
            const int sub = f[1] & 3;
            const int32_t value = sub < 2 ? f[8] : static_cast<int8_t>(f[8]);
            const auto at = [&](int c) { return columns[c][r]; };
            if (at(LogCol::Converter) != f[0] || at(LogCol::Maf) != f[3] ||
                at(LogCol::Tps) != f[4] || at(LogCol::RpmPeriod) != f[5] * 256 + f[6] ||
                at(kSubColumn[sub]) != value) {
                ADD_FAILURE() << "row " << r << " is not its frame";
                return;
            }
        }
    }
    // The converter has received these bytes and nothing else.
    bool ReceivedExactly(const std::string& text) const {
        if (!converter.WaitForReceived(text, kPatience)) return false;
        const auto bytes = converter.Received();
        return std::string(bytes.begin(), bytes.end()) == text;
    }
};

TEST_F(TelemetryE2E, ARunAtTheRealPaceLogsEveryFrameAfterTheFirst) {
    converter.SetLambdaSensor(emu::LambdaSensor::Wideband);
    converter.StopStreamAfter(100);
    log->CurrentCorrection = 3;
    Start(LambdaSensor::InnovateMtxL);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(converter.FramesSent(), 100u);
    EXPECT_EQ(log->Rows(), 99);
    EXPECT_TRUE(ReceivedExactly("sls"));
    for (int32_t v : ColumnValues(*log, LogCol::O2)) {
        ASSERT_GE(v, 73);
        ASSERT_LE(v, 223);
    }
    EXPECT_EQ(ColumnValues(*log, LogCol::Corr), std::vector<int32_t>(99, 3));
    EXPECT_GT(ColumnValues(*log, LogCol::Ect).back(), 0);  // the sub-channels arrived
    EXPECT_EQ(log->DataPresent, 0);                        // 99 rows are too few to draw
    EXPECT_TRUE(messages.Shown.isEmpty());
}

TEST_F(TelemetryE2E, AUserStopIsJoinedWithinTheTimeOut) {
    link.SetTimeoutMs(1000);
    Start();
    ASSERT_TRUE(WaitRows(20));
    const auto start = steady_clock::now();
    bus.Broadcast(TMsgLogStop());
    EXPECT_LT(ElapsedMs(start), 1800);  // the read in progress ends within its time-out
    EXPECT_FALSE(log->Thread);
    EXPECT_EQ(log->Logging, 0);
    EXPECT_TRUE(converter.WaitUntil([&] { return !converter.Streaming(); }, kPatience));
    EXPECT_TRUE(ReceivedExactly("sls"));
    const int rows = log->Rows();
    EXPECT_GE(rows, 20);
    EXPECT_GE(static_cast<int>(converter.FramesSent()), rows + 1);
    ASSERT_EQ(log->ViewStack.size(), 1u);
    EXPECT_EQ(log->ViewStack[0].Last, rows - 1);
}

TEST_F(TelemetryE2E, AStreamThatStopsMidRunEndsItWithItsRowsSmoothedAndDrawn) {
    converter.SetByteTime(0ns);
    converter.StopStreamAfter(2000);
    Start();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(log->Rows(), 1999);
    EXPECT_TRUE(ReceivedExactly("sls"));
    EXPECT_EQ(view.Draws, 1);
    const auto smooth = ColumnValues(*log, LogCol::O2Sm);
    const auto o2 = ColumnValues(*log, LogCol::O2);
    int64_t sum = 0;
    for (int r = 80; r < 120; ++r) sum += o2[r];
    EXPECT_EQ(smooth[100], sum / 40);
    EXPECT_EQ(smooth.back(), 0);
}

struct StreamFaultCase {
    const char* name;
    std::function<void(emu::ConverterEmulator&)> inject;
    int frames;
    int rows;  // frames after the liveness read and the frames lost to the resynchronisation
};

class TelemetryStreamFault : public TelemetryE2E,
                             public ::testing::WithParamInterface<StreamFaultCase> {};

TEST_P(TelemetryStreamFault, TheThreadFallsIntoStepOrStops) {
    const auto& c = GetParam();
    converter.SetByteTime(0ns);
    c.inject(converter);
    converter.StopStreamAfter(c.frames);
    Start();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(log->Rows(), c.rows);
    EXPECT_EQ(log->Logging, 0);
    EXPECT_TRUE(messages.Shown.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TelemetryStreamFault,
    ::testing::Values(
        // Four stray bytes: frames 1 to 4 are read out of step, frame 5 is the first logged.
        StreamFaultCase{"StrayBytes", [](auto& e) { e.StartStreamAfterStrayBytes(4); }, 60, 55},
        // The first frame's head is missing: seven bytes out of step, as seven stray bytes.
        StreamFaultCase{"InsideFrame", [](auto& e) { e.StartStreamInsideFrame(3); }, 60, 51},
        // Frames 1 and 2 damaged: ten bad reads move the reader through frame 11.
        StreamFaultCase{"DamagedCrcs", [](auto& e) { e.DamageFrames(3); }, 60, 48}),
    [](const auto& info) { return std::string(info.param.name); });

// Every CRC damaged: the liveness frame, 200 bad frames with one dropped byte each and the read
// after them take 2220 bytes, 222 frames. The run ends there without a row, and "s" follows at
// once: at 5 ms a frame the converter sends only a few more while the stop passes the event loop.
TEST_F(TelemetryE2E, AllDamagedFramesEndTheRunBeforeTheStreamDoes) {
    converter.SetByteTime(500us);
    converter.DamageFrames(emu::kEveryFrame);
    Start();
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(ReceivedExactly("sls"));
    EXPECT_GE(converter.FramesSent(), 222u);
    EXPECT_LE(converter.FramesSent(), 242u);
    EXPECT_FALSE(converter.Streaming());
    EXPECT_EQ(log->Rows(), 0);
    // Frames came, none whole: the chart is left without curves.
    EXPECT_EQ(log->DataPresent, 0);
    EXPECT_EQ(view.Draws, 1);
    for (const LogCurve& c : view.Curves) EXPECT_TRUE(c.X.empty()) << c.Title.toStdString();
}

// The purge drops what the input holds. The converter sends each frame whole, so the input
// holds whole frames only: the stream stays in step and no frame beyond those is lost. The test
// holds the columns' lock, so the thread waits at its append with its frame in hand (the port
// free) while frames gather in the input.
TEST_F(TelemetryE2E, APurgeOfTheInputDuringARunCostsOnlyTheFramesItHeld) {
    constexpr int kFrames = 80;
    converter.RecordFrames(true);
    converter.StopStreamAfter(kFrames);
    Start();
    ASSERT_TRUE(WaitRows(20));
    int logged = 0;     // rows before the purge: frames 1 to logged
    int sentFirst = 0;  // frames sent when the purge began, and when it had ended
    int sentLast = 0;
    {
        std::lock_guard hold(log->ColumnsLock);
        logged = static_cast<int>(log->Columns[LogCol::Converter].size());
        const uint64_t sent = converter.FramesSent();
        ASSERT_TRUE(
            converter.WaitUntil([&] { return converter.FramesSent() >= sent + 5; }, kPatience));
        ASSERT_TRUE(link.PortFree);  // the thread is not reading: frame logged + 1 is in hand
        sentFirst = static_cast<int>(converter.FramesSent());
        link.ClearInOut();  // as the RAM upload does while the stream runs
        sentLast = static_cast<int>(converter.FramesSent());
    }
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(messages.Shown.isEmpty());
    ASSERT_EQ(converter.FramesSent(), static_cast<uint64_t>(kFrames));
    // Frames logged + 2 up to the last one sent before the purge were in the input; a frame
    // sent during the purge may have gone with them.
    const int dropped = kFrames - 1 - log->Rows();
    EXPECT_GE(dropped, sentFirst - logged - 2);
    ASSERT_LE(dropped, sentLast - logged - 2);
    const auto frames = converter.TakeSentFrames();
    std::vector<emu::Frame> kept(frames.begin() + 1, frames.begin() + logged + 2);
    kept.insert(kept.end(), frames.begin() + logged + 2 + dropped, frames.end());
    ExpectRowsOf(kept);
}

// The line delivers a known number of frames, then hangs up while the thread waits for the
// next one: every frame after the first is a row, the failure is shown, and the run ends. The
// patient time-out keeps the silence after the last frame from ending the run first.
TEST_F(TelemetryE2E, TheLineHungUpMidRunIsShownThenTheRunEndsWithItsRows) {
    constexpr int kFrames = 40;
    converter.RecordFrames(true);
    converter.StopStreamAfter(kFrames);
    Start();
    ASSERT_TRUE(WaitRows(kFrames - 1));
    ASSERT_FALSE(converter.Streaming());
    ASSERT_TRUE(log->Thread);
    converter.HangUp();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(converter.FramesSent(), static_cast<uint64_t>(kFrames));
    EXPECT_EQ(log->Rows(), kFrames - 1);
    const auto frames = converter.TakeSentFrames();
    ExpectRowsOf(std::vector<emu::Frame>(frames.begin() + 1, frames.end()));
    ASSERT_EQ(messages.Shown.size(), 1);
    EXPECT_FALSE(messages.Shown[0].isEmpty());
    EXPECT_TRUE(messages.Exceptions.isEmpty());
    EXPECT_EQ(log->Logging, 0);
    EXPECT_EQ(log->NotLogging, 1);
    ASSERT_EQ(log->ViewStack.size(), 1u);
}

// A long run as fast as the line takes it: each of the 100,000 frames after the first becomes
// its own row, in order.
TEST_F(TelemetryE2E, ALongFastRunLogsEveryFrame) {
    constexpr int kFrames = 100'000;
    converter.SetByteTime(0ns);
    converter.RecordFrames(true);
    converter.StopStreamAfter(kFrames);
    Start();
    ASSERT_TRUE(WaitIdle(90'000));
    EXPECT_TRUE(messages.Shown.isEmpty());
    ASSERT_EQ(converter.FramesSent(), static_cast<uint64_t>(kFrames));
    EXPECT_EQ(log->Rows(), kFrames - 1);
    const auto frames = converter.TakeSentFrames();
    ExpectRowsOf(std::vector<emu::Frame>(frames.begin() + 1, frames.end()));
}

TEST_F(TelemetryE2E, SilenceAfterTheStartEndsTheRunEmpty) {
    link.SetTimeoutMs(kSilenceMs);
    converter.SetSilent(true);
    Start();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(log->Rows(), 0);
    EXPECT_EQ(log->DataPresent, 0);
    EXPECT_EQ(view.AxisCalls, 0);
    EXPECT_TRUE(converter.WaitForReceived("sls", kPatience));
    EXPECT_TRUE(messages.Shown.isEmpty());
}

TEST_F(TelemetryE2E, AnErrorInTheLivenessReadIsShownAndTheUserStopEndsTheRun) {
    converter.SetSilent(true);
    Start();
    converter.HangUp();
    ASSERT_TRUE(PumpUntil([&] { return messages.Shown.size() == 1; }));
    PumpUntil([] { return false; }, 300);
    EXPECT_TRUE(log->Thread);  // logging stays on until the user stops it
    const auto start = steady_clock::now();
    EXPECT_THROW(bus.Broadcast(TMsgLogStop()), EComPort);
    EXPECT_LT(ElapsedMs(start), 1000);
    EXPECT_FALSE(log->Thread);
    EXPECT_EQ(log->Logging, 0);
    EXPECT_EQ(messages.Shown.size(), 1);
}

}  // namespace
