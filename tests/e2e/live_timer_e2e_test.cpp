// The live timer and learning during and after logging runs against the emulated converter.
#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <chrono>

#include "ConverterEmulator.h"
#include "LogTestSupport.h"
#include "TableTestSupport.h"
#include "TestSupport.h"
#include "Timeouts.h"
#include "link/Rxtx.h"
#include "log/Xrpm_table.h"

namespace {

using namespace std::chrono_literals;

// A dashboard record or decision as received, with the log's row count at that moment.
struct ReceivedDash {
    TMsgDashData msg;
    int32_t rows;
};

// Keeps the tick's records and, through the timer's own signal (connected after the log's
// tick), what each tick sent.
class LiveTimerRecorder : public TSubscriber {
public:
    explicit LiveTimerRecorder(const Log& log) : log_(log) {}
    // The message id decides the cast. Records are stored as copies, and the row count is read
    // during the dispatch because rows keep arriving while logging runs.
    void Dispatch(const TMsgBase& msg) override {
        if (msg.Msg == MSG_DASH_DATA)
            Dash.push_back({static_cast<const TMsgDashData&>(msg), log_.Rows()});
        else if (msg.Msg == MSG_AUTOCORR_STEP)
            Steps.push_back(static_cast<const TMsgAutocorrStep&>(msg));
    }
    struct Tick {
        size_t dash, steps;  // records this tick sent
        int32_t rowsAfter;
    };
    void TickEnded() {
        // The differences from the totals at the previous tick give what this tick sent: 7
        // dashboard records now and 6 before make 1.
        Ticks.push_back({Dash.size() - dashSeen_, Steps.size() - stepsSeen_, log_.Rows()});
        dashSeen_ = Dash.size();
        stepsSeen_ = Steps.size();
    }

    std::vector<ReceivedDash> Dash;
    std::vector<TMsgAutocorrStep> Steps;
    std::vector<Tick> Ticks;

private:
    const Log& log_;
    size_t dashSeen_ = 0;
    size_t stepsSeen_ = 0;
};

// Wires a Log to the emulated converter and a recorder. The recorder subscribes to the bus for the
// records and listens to the log's timer for the end of a tick, so both must be connected before a
// run starts.
struct TelemetryLiveTimer : ::testing::Test {
    TelemetryLiveTimer() {
        EnsureApp();
        link.SetComPort(QString::fromStdString(converter.SlavePath()));
        link.SetTimeoutMs(kPatientMs);
        log = std::make_unique<Log>(&xrpm, &link, &bus);
        log->SetView(&view);
        log->Table = &bound.table;
        recorder = std::make_unique<LiveTimerRecorder>(*log);
        bus.Subscribe(recorder.get());
        QObject::connect(log->LogTimer.get(), &QTimer::timeout, [this] { recorder->TickEnded(); });
    }
    ~TelemetryLiveTimer() override {
        // A test that stops at a failed assertion may leave the logging thread running. Stopping
        // can throw, and an exception leaving a destructor would end the whole test program.
        try {
            if (log->Thread) log->StopLogging();
        } catch (const std::exception&) {
        }
        // The log goes first, while the link, bus, table and view it was given still exist.
        log.reset();
    }

    emu::ConverterEmulator converter;
    RecordingMessages messages;
    TVorkaBroadcaster bus;
    TRXTX link{&bus};
    XrpmTable xrpm;
    BoundTable bound;
    RecordingLogView view;
    std::unique_ptr<Log> log;
    std::unique_ptr<LiveTimerRecorder> recorder;
};

bool IsDecisionColour(int32_t c) {
    return c == kPaleYellow || c == kSkyBlue || c == kGrey || c == kRed || c == kGreen ||
           c == kLime;
}

// The dashboard record matches one of the rows that were newest around its tick.
bool MatchesARecentRow(const ReceivedDash& d, const std::vector<int32_t>& conv,
                       const std::vector<int32_t>& maf, const std::vector<int32_t>& tps) {
    // Rows may arrive between the tick's reading and the dispatch, so a window is searched instead
    // of one row. With 130 rows it covers 90 to 129; with none the loop is skipped and the match
    // fails.
    for (int32_t r = std::max(d.rows - 40, 0); r < d.rows; ++r)
        if (conv[r] == d.msg.ConvOut && maf[r] == d.msg.Maf && tps[r] == d.msg.TpsRaw) return true;
    return false;
}

TEST_F(TelemetryLiveTimer, ARunAtTheRealPaceSendsADashboardRecordEveryTickAndDecisionsPast120) {
    LiveSettings settings;
    settings.AutocorrOn = 1;
    settings.FastIntervalRows = 10;
    settings.FineIntervalRows = 20;
    settings.AutocorrTarget = emu::EngineModel::kNarrowbandIdeal;
    log->SetLiveSettings(settings);
    bus.Broadcast(TMsgLogStart());
    ASSERT_TRUE(converter.WaitForReceived("sl", kPatience));
    // The pump keeps the event loop turning so the timer can fire; 260 rows leave plenty of ticks
    // beyond the 120 mark.
    ASSERT_TRUE(PumpUntil([&] { return log->Rows() >= 260; }, 8000));
    bus.Broadcast(TMsgLogStop());
    ASSERT_FALSE(log->Thread);

    const auto& ticks = recorder->Ticks;
    ASSERT_GE(ticks.size(), 15u);
    int32_t rowsBefore = 0;  // rows before each tick, at the end of the previous one
    size_t decidingTicks = 0;
    for (size_t k = 0; k < ticks.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "tick " << k << " rows " << ticks[k].rowsAfter);
        EXPECT_LE(ticks[k].dash, 1u);
        EXPECT_LE(ticks[k].steps, ticks[k].dash);
        // Rows present at the end of the previous tick guarantee this one has data to show; the
        // earliest ticks may come before any row.
        if (rowsBefore > 0) {
            EXPECT_EQ(ticks[k].dash, 1u);
        }
        // The two checks leave the crossing tick open: going from 118 to 125 rows, it may or may
        // not have decided, depending on when the rows arrived.
        if (rowsBefore > 120) {
            EXPECT_EQ(ticks[k].steps, 1u);
        }
        if (ticks[k].rowsAfter <= 120) {
            EXPECT_EQ(ticks[k].steps, 0u);
        }
        decidingTicks += ticks[k].steps;
        rowsBefore = ticks[k].rowsAfter;
    }
    EXPECT_GE(decidingTicks, 5u);
    // Equal totals show that no decision was sent outside a tick, for instance while stopping.
    EXPECT_EQ(recorder->Steps.size(), decidingTicks);

    // The columns are read after the thread has ended, so they no longer change.
    const auto conv = ColumnValues(*log, LogCol::Converter);
    const auto maf = ColumnValues(*log, LogCol::Maf);
    const auto tps = ColumnValues(*log, LogCol::Tps);
    for (const ReceivedDash& d : recorder->Dash) ASSERT_TRUE(MatchesARecentRow(d, conv, maf, tps));
    for (const TMsgAutocorrStep& s : recorder->Steps) {
        EXPECT_TRUE(IsDecisionColour(s.Colour)) << std::hex << s.Colour;
        EXPECT_LE(s.MafMin, s.MafMax);
        EXPECT_LE(std::abs(s.Step), 1);
        // A finished or held decision must not move the table.
        if (s.Done || s.Hold) {
            EXPECT_EQ(s.Step, 0);
        }
    }
    // The table's live marker must agree with the last record broadcast.
    EXPECT_EQ(bound.table.LiveMaf, recorder->Dash.back().msg.Maf);
    EXPECT_EQ(bound.table.LiveOut, recorder->Dash.back().msg.ConvOut);
    EXPECT_TRUE(messages.Shown.isEmpty());
    EXPECT_TRUE(messages.Exceptions.isEmpty());
}

TEST_F(TelemetryLiveTimer, LearningAfterARunUploadsTheLearnedTableIntoTheConvertersRam) {
    // Without a delay per byte the run passes quickly; this test needs its data, not its pace.
    converter.SetByteTime(0ns);
    converter.StopStreamAfter(1500);
    bus.Broadcast(TMsgLogStart());
    // The run ends by itself, a time-out after its last frame.
    ASSERT_TRUE(PumpUntil([&] { return !log->Thread; }, kWholeRunMs));
    // Learning works on this smoothed range, so an empty one would make the rest meaningless.
    ASSERT_GT(log->O2SmoothEnd, log->O2SmoothFirst);

    // A plain ramp gives a known start, so the changed codes below can only come from learning.
    for (int i = 0; i < 256; ++i) bound.table.Tab1[i] = i;
    const auto before = bound.Codes();
    bound.table.Link = &link;
    log->O2Target = 40;  // the untuned engine runs lean: below 25 raises its points
    log->O2FromDash = 25;
    converter.ClearReceived();
    log->LearnFromO2(LambdaSensor::ZeroToOneVolt, false, {});
    EXPECT_NE(bound.Codes(), before);
    const QByteArray expected = BlockToBytes(bound.table.Tab1);
    // The upload may still be on its way when learning returns, so the emulator's memory is polled
    // until it matches.
    const bool uploaded = converter.WaitUntil(
        [&] {
            const auto ram = converter.RamBytes();
            // QByteArray holds char, which may be signed: a byte of 200 would read as -56 and
            // never equal 200 without the cast. This form of equal also fails on different
            // lengths.
            return std::equal(ram.begin(), ram.end(), expected.begin(), expected.end(),
                              [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
        },
        kPatience);
    EXPECT_TRUE(uploaded);
    EXPECT_TRUE(messages.Shown.isEmpty());
}

}  // namespace
