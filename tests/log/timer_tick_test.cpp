// The live tick over small logs built here: the dashboard record, the table chart's live values
// and the autocorrection decision with its holds, paces, crossings and signs.
#include <gtest/gtest.h>

#include <QLocale>
#include <functional>
#include <optional>

#include "LogTestSupport.h"
#include "TableTestSupport.h"
#include "log/Oxygensensor.h"
#include "log/Xrpm_table.h"

namespace {

// Keeps a copy of every record the tick sends; OnDash runs inside the dashboard delivery.
class TickRecorder : public TSubscriber {
public:
    void Dispatch(const TMsgBase& msg) override {
        if (msg.Msg == MSG_DASH_DATA) {
            Dash.push_back(static_cast<const TMsgDashData&>(msg));
            if (OnDash) OnDash();
        } else if (msg.Msg == MSG_AUTOCORR_STEP) {
            Steps.push_back(static_cast<const TMsgAutocorrStep&>(msg));
        }
    }
    std::vector<TMsgDashData> Dash;
    std::vector<TMsgAutocorrStep> Steps;
    std::function<void()> OnDash;
};

// The values of a row that the cases vary; the rest of the row is fixed.
struct TickRow {
    int maf = 80;
    int o2 = 30;
    int tps = 51;          // 20 %
    int rpmPeriod = 1500;  // 1000 rpm
};

LogRow MakeRow(const TickRow& r) {
    LogRow row{};
    row[LogCol::Converter] = 120;
    row[LogCol::CorrectedTableOutput] = 118;
    row[LogCol::Maf] = r.maf;
    row[LogCol::Tps] = r.tps;
    row[LogCol::RpmPeriod] = r.rpmPeriod;
    row[LogCol::O2] = r.o2;
    row[LogCol::Iat] = 90;
    row[LogCol::Ect] = 160;
    row[LogCol::IatCorrection] = -3;
    row[LogCol::EctCorrection] = 4;
    return row;
}

// A log with a bus, a throttle range and a bound main table; autocorrection on, type 0, target
// 26, averaging 10 rows before the first crossing and 20 after it.
struct TickRig {
    TickRig() {
        bus.Subscribe(&recorder);
        log.Table = &bound.table;
        Settings([](LiveSettings& s) {
            s.AutocorrOn = 1;
            s.FastIntervalRows = 10;
            s.FineIntervalRows = 20;
            s.AutocorrTarget = 26;
        });
    }
    // The live settings handed to the log as the window hands them, with some changed.
    void Settings(const std::function<void(LiveSettings&)>& change) {
        LiveSettings settings = log.GetLiveSettings();
        change(settings);
        log.SetLiveSettings(settings);
    }
    void Add(int rows, const TickRow& row = {}) {
        for (int i = 0; i < rows; ++i) log.AppendRow(MakeRow(row));
    }
    // Rows with a new lambda reading, enough to fill either mean.
    void Feed(int o2) {
        TickRow row = base;
        row.o2 = o2;
        Add(20, row);
    }
    // The airflow of the last 21 rows spans min to max; the row before them reads far above.
    void SetWindow(int min, int max) {
        std::lock_guard lock(log.ColumnsLock);
        LogColumn& maf = log.Columns[LogCol::Maf];
        const int32_t n = maf.size();
        for (int32_t r = n - 21; r < n; ++r) maf[r] = min;
        maf[n - 21] = max;
        maf[n - 22] = 250;
    }
    // One tick; the decision it sent, if any.
    std::optional<TMsgAutocorrStep> Tick() {
        const size_t before = recorder.Steps.size();
        log.TimerTick();
        if (recorder.Steps.size() == before) return std::nullopt;
        EXPECT_EQ(recorder.Steps.size(), before + 1);
        return recorder.Steps.back();
    }

    TickRow base;
    XrpmTable xrpm;
    TVorkaBroadcaster bus;
    TickRecorder recorder;
    BoundTable bound;
    Log log{&xrpm, nullptr, &bus};
};

struct TimerTickFixture : ::testing::Test, TickRig {};

TEST_F(TimerTickFixture, TheNewestRowAndTheLambdaMeanGoToTheDashboardAndTheTableChart) {
    log.TimerTick();
    EXPECT_TRUE(recorder.Dash.empty());  // an empty log sends nothing

    // Fewer rows than the interval: the newest reading stands for the mean.
    Add(4);
    TickRow fifth;
    fifth.o2 = 41;
    Add(1, fifth);
    log.TimerTick();
    ASSERT_EQ(recorder.Dash.size(), 1u);
    EXPECT_EQ(recorder.Dash[0].O2Mean, 41);

    // Then the newest 10 readings, integer division: (9 * 30 + 47) / 10 = 31.7 gives 31.
    Add(20);
    LogRow newest = MakeRow({77, 47, 128, 64});
    newest[LogCol::Converter] = 140;
    newest[LogCol::Marker] = 128;
    newest[LogCol::Iat] = 91;
    newest[LogCol::Ect] = 161;
    newest[LogCol::IatCorrection] = -7;
    newest[LogCol::EctCorrection] = 5;
    log.AppendRow(newest);
    log.TimerTick();
    ASSERT_EQ(recorder.Dash.size(), 2u);
    const TMsgDashData& d = recorder.Dash[1];
    EXPECT_EQ(d.ConvOut, 140);
    EXPECT_EQ(d.Maf, 77);
    EXPECT_EQ(d.TpsRaw, 128);
    EXPECT_EQ(d.Marker, 128);
    EXPECT_EQ(d.TpsText, "128N2.51V");
    EXPECT_EQ(d.Rpm, 23438);  // 1500000 / 64 = 23437.5, halves to even
    EXPECT_EQ(d.O2Mean, 31);
    int gauge;
    int32_t colour;
    QString text, percent;
    O2Indicator(31, LambdaSensor::ZeroToOneVolt, gauge, colour, text, percent);
    EXPECT_EQ(d.O2Gauge, gauge);
    EXPECT_EQ(d.O2Colour, colour);
    EXPECT_EQ(d.O2Text, text);
    EXPECT_EQ(d.O2PercentText, " ");

    const Table& t = bound.table;
    EXPECT_EQ(std::vector<int>(
                  {t.LiveMaf, t.LiveOut, t.LiveIat, t.LiveEct, t.LiveIatCorr, t.LiveEctCorr}),
              std::vector<int>({77, 140, 91, 161, -7, 5}));
    EXPECT_GT(bound.view.DashboardRedraws, 0);
}

TEST_F(TimerTickFixture, AWidebandMeanOfZeroLeavesThePercentTextEmpty) {
    log.O2SensorType = LambdaSensor::InnovateMtxL;
    TickRow row;
    row.o2 = 0;
    Add(3, row);
    log.TimerTick();
    ASSERT_EQ(recorder.Dash.size(), 1u);
    EXPECT_EQ(recorder.Dash[0].O2PercentText, "");
    EXPECT_EQ(recorder.Dash[0].O2Text, "0");
}

TEST_F(TimerTickFixture, ThrottleTextWithEitherDecimalSeparator) {
    struct Case {
        int raw;
        QString point, comma;
    } cases[] = {{128, "128N2.51V", "128N2,51V"},
                 {0, "0N0V", "0N0V"},
                 {255, "255N5V", "255N5V"},
                 {1, "1N0.02V", "1N0,02V"},
                 {51, "51N1V", "51N1V"}};
    const QLocale previous;
    for (const Case& c : cases) {
        TickRow row;
        row.tps = c.raw;
        Add(1, row);
        for (const auto& [locale, expected] :
             {std::pair{QLocale::c(), c.point}, std::pair{QLocale(QLocale::German), c.comma}}) {
            QLocale::setDefault(locale);
            log.TimerTick();
            EXPECT_EQ(recorder.Dash.back().TpsText, expected) << c.raw;
        }
    }
    QLocale::setDefault(previous);
}

TEST_F(TimerTickFixture, TheDecisionNeedsMoreThan120Rows) {
    Add(120);
    EXPECT_FALSE(Tick());
    EXPECT_EQ(recorder.Dash.size(), 1u);
    Add(1);
    EXPECT_TRUE(Tick());
    EXPECT_EQ(recorder.Dash.size(), 2u);
}

TEST_F(TimerTickFixture, ARowThatArrivesDuringTheDashboardRecordCounts) {
    Add(120);
    recorder.OnDash = [&] { Add(1); };
    const auto step = Tick();
    ASSERT_TRUE(step);
    EXPECT_EQ(recorder.Dash.size(), 1u);
    EXPECT_EQ(step->Colour, kGreen);
}

TEST_F(TimerTickFixture, AnIntervalOfZeroRowsAveragesTheNewestRow) {
    Settings([](LiveSettings& s) {
        s.FastIntervalRows = 0;
        s.FineIntervalRows = 0;
        s.FastIntervalTicks = 1;
    });
    Add(120);
    TickRow newest;
    newest.o2 = 20;
    Add(1, newest);
    const auto step = Tick();
    ASSERT_TRUE(step);
    EXPECT_EQ(recorder.Dash.back().O2Mean, 20);
    EXPECT_EQ(step->Step, +1);  // 20 is below the target: type 0 steps up
    EXPECT_EQ(log.PrevMean, 20);
}

TEST_F(TimerTickFixture, ATickStartedInsideATickDoesNothing) {
    Add(121);
    recorder.OnDash = [&] { log.TimerTick(); };
    log.TimerTick();
    EXPECT_EQ(recorder.Dash.size(), 1u);
    EXPECT_EQ(recorder.Steps.size(), 1u);
    recorder.OnDash = nullptr;
    log.TimerTick();  // the guard is released after the tick
    EXPECT_EQ(recorder.Dash.size(), 2u);
}

// Each hold, and its neighbour that still steps. The tick starts after one crossing (fine
// pace of one tick) with a previous mean of 40 and the window 80 to mafMax: a step is -1 in
// lime.
struct HoldCase {
    const char* name;
    std::function<void(TickRig&)> setup;
    int32_t colour;
    bool holds;
    int mafMax = 90;
};

class TimerTickHold : public ::testing::TestWithParam<HoldCase>, public TickRig {};

TEST_P(TimerTickHold, HoldsOrSteps) {
    const HoldCase& c = GetParam();
    Settings([](LiveSettings& s) { s.FineIntervalTicks = 1; });
    Add(130);
    log.Crossings = 1;
    log.PrevMean = 40;
    log.TickCounter = 7;
    c.setup(*this);
    SetWindow(80, c.mafMax);
    const auto step = Tick();
    ASSERT_TRUE(step);
    EXPECT_EQ(step->MafMin, 80);
    EXPECT_EQ(step->MafMax, c.mafMax);
    EXPECT_EQ(step->Colour, c.colour);
    EXPECT_EQ(step->Hold, c.holds ? 1 : 0);
    EXPECT_EQ(step->Done, 0);
    const bool steps = c.colour == kLime;
    EXPECT_EQ(step->Step, steps ? -1 : 0);
    EXPECT_EQ(log.Crossings, steps ? 1u : 0u);
    EXPECT_EQ(log.TickCounter, steps ? 0u : 7u);  // holds do not count ticks
    const int prev = c.colour == kRed ? Log::kNoPrevMean : steps ? 30 : 40;
    EXPECT_EQ(log.PrevMean, prev);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimerTickHold,
    ::testing::Values(
        HoldCase{"Off", [](TickRig& r) { r.Settings([](LiveSettings& s) { s.AutocorrOn = 0; }); },
                 kPaleYellow, false},
        HoldCase{"FewerRowsThanTheInterval",
                 [](TickRig& r) { r.Settings([](LiveSettings& s) { s.FineIntervalRows = 131; }); },
                 kPaleYellow, false},
        HoldCase{"ForcedIdle",
                 [](TickRig& r) {
                     r.Add(1, {80, 30, 5, 1250});
                 },  // 1200 rpm, 2 %
                 kSkyBlue, true},
        HoldCase{"ForcedIdleSpeedWithThrottleOpen",
                 [](TickRig& r) {
                     r.Add(1, {80, 30, 8, 1250});
                 },  // 1200 rpm, 3 %
                 kLime, false},
        HoldCase{"ClosedThrottleBelowForcedIdleSpeed",
                 [](TickRig& r) {
                     r.Add(1, {80, 30, 5, 1252});
                 },  // 1198 rpm, 2 %
                 kLime, false},
        HoldCase{"LearnedAtTheLowBorder", [](TickRig& r) { r.bound.table.Trained[80] = 100; },
                 kGrey, true},
        HoldCase{"LearnedAtTheHighBorder", [](TickRig& r) { r.bound.table.Trained[90] = 100; },
                 kGrey, true},
        HoldCase{"LearnedJustOutside",
                 [](TickRig& r) { r.bound.table.Trained[79] = r.bound.table.Trained[91] = 1; },
                 kLime, false},
        HoldCase{"SpreadOfMafDelta", [](TickRig&) {}, kLime, false},
        HoldCase{"SpreadOneAboveMafDelta", [](TickRig&) {}, kRed, true, 91}),
    [](const auto& info) { return std::string(info.param.name); });

// One tick of a script: the lambda reading fed before it (0: none), then what it sends.
struct ScriptTick {
    int feed;
    int step;
    int done;
    int32_t colour;
};

void RunScript(TickRig& rig, const std::vector<ScriptTick>& script, int sign) {
    for (size_t k = 0; k < script.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "tick " << k + 1);
        const ScriptTick& s = script[k];
        if (s.feed) rig.Feed(s.feed);
        const auto step = rig.Tick();
        ASSERT_TRUE(step);
        EXPECT_EQ(step->Step, s.step * sign);
        EXPECT_EQ(step->Done, s.done);
        EXPECT_EQ(step->Colour, s.colour);
        EXPECT_EQ(step->Hold, 0);
    }
}

// Paces of 2 and 4 ticks, target 26: above it steps down every second tick, a crossing from
// below switches to every fourth tick, the second crossing finishes the correction.
TEST_F(TimerTickFixture, FastAndFinePacesUpToTheSecondCrossing) {
    const std::vector<ScriptTick> script = {
        {0, 0, 0, kGreen},  {0, -1, 0, kGreen}, {0, 0, 0, kGreen},  {0, -1, 0, kGreen},
        {20, 0, 0, kGreen}, {0, +1, 0, kGreen}, {30, 0, 0, kGreen}, {0, -1, 0, kGreen},
        {0, 0, 0, kLime},   {0, 0, 0, kLime},   {0, 0, 0, kLime},   {0, -1, 0, kLime},
        {20, 0, 0, kLime},  {0, 0, 0, kLime},   {0, 0, 0, kLime},   {0, +1, 0, kLime},
        {30, 0, 0, kLime},  {0, 0, 0, kLime},   {0, 0, 0, kLime},   {0, 0, 1, kGrey},
        {0, 0, 0, kGreen},  {0, -1, 0, kGreen},
    };
    for (int toyota : {0, 1}) {
        SCOPED_TRACE(toyota ? "Toyota" : "normal");
        TickRig rig;
        rig.Settings([toyota](LiveSettings& s) { s.Toyota = static_cast<uint8_t>(toyota); });
        rig.base.o2 = 40;
        rig.Add(121, rig.base);
        RunScript(rig, script, toyota ? -1 : 1);
        EXPECT_EQ(rig.log.Crossings, 0u);
    }
}

TEST_F(TimerTickFixture, AboveNinetyFivePercentThrottleEveryTickDecidesAndOneCrossingEnds) {
    base.tps = 245;  // 96 %
    base.o2 = 40;
    Add(121, base);
    RunScript(*this,
              {{0, -1, 0, kGreen}, {20, +1, 0, kGreen}, {30, 0, 1, kGrey}, {0, -1, 0, kGreen}}, 1);

    TickRig atNinetyFive;  // 95 % keeps the paces
    atNinetyFive.base.tps = 242;
    atNinetyFive.Add(121, atNinetyFive.base);
    RunScript(atNinetyFive, {{0, 0, 0, kGreen}, {0, -1, 0, kGreen}}, 1);
}

// A reading above the target with no previous mean steps toward a leaner mixture: down for
// type 0, whose reading rises with richness, up for every other type; Toyota turns it round.
TEST_F(TimerTickFixture, TheSignFollowsTheSensorTypeAndToyota) {
    struct Case {
        int type, toyota, target, o2, step;
    } cases[] = {
        {0, 0, 26, 40, -1},   {0, 1, 26, 40, +1},   {0, 0, 26, 20, +1},   {1, 0, 147, 160, +1},
        {1, 1, 147, 160, -1}, {1, 0, 147, 130, -1}, {2, 0, 128, 140, +1}, {3, 0, 147, 160, +1},
        {4, 0, 147, 160, +1}, {4, 1, 147, 130, +1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " toyota " << c.toyota << " o2 " << c.o2);
        TickRig rig;
        rig.log.O2SensorType = LambdaSensorAt(c.type);
        rig.Settings([&c](LiveSettings& s) {
            s.Toyota = static_cast<uint8_t>(c.toyota);
            s.AutocorrTarget = c.target;
            s.FastIntervalTicks = 1;
        });
        rig.base.o2 = c.o2;
        rig.Add(121, rig.base);
        const auto step = rig.Tick();
        ASSERT_TRUE(step);
        EXPECT_EQ(step->Step, c.step);
    }
}

// The three directions and the combinations they leave open, target 26, pace one tick.
TEST_F(TimerTickFixture, DecisionByPreviousAndCurrentMean) {
    struct Case {
        const char* what;
        int prev, mean, step;
        unsigned crossings;
        int prevAfter;
    } cases[] = {
        {"above, no previous mean", Log::kNoPrevMean, 30, -1, 0, 30},
        {"below, no previous mean", Log::kNoPrevMean, 20, +1, 0, 20},
        {"on target after a reset is no crossing", Log::kNoPrevMean, 26, 0, 0, 26},
        {"crossing from below", 20, 30, -1, 1, 30},
        {"reaching the target from below", 20, 26, -1, 1, 26},
        {"starting on the target", 26, 30, -1, 1, 30},
        {"on target from above", 30, 26, 0, 0, 26},
        {"above with a previous mean of 0", 0, 30, 0, 0, 30},
        {"below from the target", 26, 20, 0, 0, 20},
        {"below from below", 20, 10, +1, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TickRig rig;
        rig.Settings([](LiveSettings& s) { s.FastIntervalTicks = 1; });
        rig.log.PrevMean = c.prev;
        rig.base.o2 = c.mean;
        rig.Add(121, rig.base);
        const auto step = rig.Tick();
        ASSERT_TRUE(step);
        EXPECT_EQ(step->Step, c.step);
        EXPECT_EQ(step->Done, 0);
        EXPECT_EQ(step->Colour, kGreen);
        EXPECT_EQ(rig.log.Crossings, c.crossings);
        EXPECT_EQ(rig.log.PrevMean, c.prevAfter);
    }
}

}  // namespace
