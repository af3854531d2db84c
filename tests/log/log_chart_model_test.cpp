// The log chart's model: zoom and un-zoom on the view stack, pan, decimation across zooms, edits
// of the main table from the "Tab" curve, toggle buttons and hint texts.
#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "LogTestSupport.h"
#include "tables/Table_iat_ect_corr.h"

namespace {

// Records the toggles and titles as well as the axes and curves.
class ChartModelRecordingView : public RecordingLogView {
public:
    void ShowAxisTitles(const QString& valueTitle, const QString& timeTitle) override {
        Titles = {valueTitle, timeTitle};
    }
    void ShowSeries(int series, bool shown) override { Shown[series] = shown; }
    void ShowMafMarkers(bool shown) override { Markers = shown; }

    std::pair<QString, QString> Titles;
    std::map<int, bool> Shown;
    bool Markers = true;
};

// A bound log of `rows` rows ("MAF" = row % 200, "O2" = row % 256), shown whole as after a load.
struct LogChartModelFixture : ::testing::Test {
    ::Table table{nullptr};
    Log log{nullptr, nullptr, nullptr};
    ChartModelRecordingView view;

    LogChartModelFixture() {
        for (int i = 0; i < 256; ++i) table.Tab1[i] = i / 2;
        log.InitChart(&view, &table);
    }
    void Fill(int rows) {
        for (int r = 0; r < rows; ++r) {
            LogRow row{};
            row[LogCol::Converter] = r % 256;
            row[LogCol::Maf] = r % 200;
            row[LogCol::O2] = r % 256;
            log.AppendRow(row);
        }
        log.ResetView();
        log.SetDecimation(log.Rows() - 1);
        log.Redraw(log.Decimation);
        log.ViewStack.push_back({0, log.Rows() - 1, log.ValueAxisMin, log.ValueAxisMax});
    }
    void ExpectView(int32_t first, int32_t last, double vmin, double vmax) {
        EXPECT_EQ(log.ViewFirst, first);
        EXPECT_EQ(log.ViewLast, last);
        EXPECT_EQ(view.Axes, (std::array<double, 4>{first * 10.0, last * 10.0, vmin, vmax}));
    }
    size_t MaxDataPoints() const {
        size_t n = 0;
        for (int s = 0; s < kLogDataSeries; ++s) n = std::max(n, view.Curves[s].X.size());
        return n;
    }
};

TEST_F(LogChartModelFixture, ZoomPushesAndUnZoomRestoresEachEarlierViewDownToTheWholeLog) {
    Fill(10000);
    log.ChartZoom(1000, 51000, 0, 200);
    ExpectView(100, 5100, 0, 200);
    ASSERT_EQ(log.ViewStack.size(), 2u);
    EXPECT_EQ(log.ViewStack[1].First, 100);
    EXPECT_EQ(log.ViewStack[1].LeftMax, 200);
    EXPECT_EQ(log.Decimation, 11);
    EXPECT_EQ(log.StepText, "0.11s");

    log.ChartZoom(20000, 25000, 50, 60);
    EXPECT_EQ(log.Decimation, 1);
    EXPECT_EQ(view.Curve("O2")->X.front(), 19990);  // one row beyond the view

    log.ChartUndoZoom();
    ExpectView(100, 5100, 0, 200);
    EXPECT_EQ(log.Decimation, 11);
    EXPECT_EQ(view.Curve("O2")->X.front(), 890);
    EXPECT_EQ(log.ViewStack.size(), 2u);

    log.ChartUndoZoom();
    ExpectView(0, 9999, -30, 300);
    EXPECT_EQ(log.Decimation, 9999 / 430);
    const int draws = view.Draws;
    const int axisCalls = view.AxisCalls;
    log.ChartUndoZoom();  // the whole-log entry stays
    EXPECT_EQ(log.ViewStack.size(), 1u);
    EXPECT_EQ(view.Draws, draws);
    EXPECT_EQ(view.AxisCalls, axisCalls);
}

TEST_F(LogChartModelFixture, EveryZoomKeepsTheCurvesWithinTheirPointBound) {
    Fill(200000);
    EXPECT_LE(MaxDataPoints(), 862u);
    struct Case {
        double from, to;
        int32_t step;
    };
    const Case cases[] = {{0, 1999990, 465},
                          {500000, 508590, 1},
                          {500000, 508600, 2},
                          {100000, 530000, 100},
                          {1000, 1010, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        log.ChartZoom(c.from, c.to, -30, 300);
        EXPECT_EQ(log.Decimation, c.step);
        const int32_t span = log.ViewLast - log.ViewFirst;
        EXPECT_LE(MaxDataPoints(), static_cast<size_t>(span / c.step + 3));
        EXPECT_LE(MaxDataPoints(), 863u);
    }
    EXPECT_EQ(log.StepText, "0.01s");
    log.ChartZoom(100000, 530000, -30, 300);
    EXPECT_EQ(log.StepText, "1.00s");
}

TEST(LogChartTime, TimeToRowDropsPartsOfTenMilliseconds) {
    const std::pair<double, int32_t> cases[] = {
        {0, 0},          {9, 0},   {10, 1},   {19.4, 1},          {9.6, 1},
        {123456, 12345}, {-5, -1}, {-10, -1}, {1e300, INT32_MAX}, {86399990, 8639999}};
    for (auto [time, row] : cases) EXPECT_EQ(Log::TimeToRow(time), row) << time;
    for (int32_t r : {0, 1, 99, 360000, 8639999}) EXPECT_EQ(Log::TimeToRow(Log::RowToTime(r)), r);
}

TEST_F(LogChartModelFixture, PanFollowsTheAxesAndMovesOnlyTheEntryBelowTheTop) {
    Fill(10000);
    log.ChartZoom(10000, 30000, 0, 250);  // rows 1000..3000
    log.ChartPan(12000, 32000, 10, 260);  // two entries: none moves
    EXPECT_EQ(log.ViewStack[1].First, 1000);
    ExpectView(1200, 3200, 10, 260);
    EXPECT_EQ(log.Decimation, 2000 / 430);  // a pan keeps the decimation
    EXPECT_EQ(view.Curve("O2")->X.front(), 11960);

    log.ChartZoom(15000, 17000, 20, 40);  // rows 1500..1700
    const int32_t step = log.Decimation;
    log.ChartPan(40000, 42000, 25, 45);
    ExpectView(4000, 4200, 25, 45);
    EXPECT_EQ(log.Decimation, step);
    ASSERT_EQ(log.ViewStack.size(), 3u);
    EXPECT_EQ(log.ViewStack[0].First, 0);  // the whole log stays
    EXPECT_EQ(log.ViewStack[0].Last, 9999);
    EXPECT_EQ(log.ViewStack[1].First, 4100 - 1000);  // re-centred, width and range kept
    EXPECT_EQ(log.ViewStack[1].Last, 4100 + 1000);
    EXPECT_EQ(log.ViewStack[1].LeftMin, 0);
    EXPECT_EQ(log.ViewStack[1].LeftMax, 250);
    EXPECT_EQ(log.ViewStack[2].First, 1500);  // the top stays

    log.ChartUndoZoom();  // the earlier zoom level around the place panned to
    ExpectView(3100, 5100, 0, 250);
}

TEST_F(LogChartModelFixture, PansBeyondEitherEndDrawWhatExists) {
    Fill(1000);
    log.ChartZoom(1000, 3000, 0, 300);
    log.ChartPan(-1000, 1000, 0, 300);  // before the start: drawing begins at row 0
    EXPECT_EQ(log.ViewFirst, -100);
    EXPECT_EQ(view.Curve("O2")->X.front(), 0);
    EXPECT_EQ(view.Curve("O2")->X.back(), 1010);
    log.ChartPan(20000, 22000, 0, 300);  // past the end: nothing is drawn
    for (const LogCurve& c : view.Curves) EXPECT_TRUE(c.X.empty()) << c.Title.toStdString();
    EXPECT_TRUE(log.DrawnCurves[0].X.empty());
}

TEST(LogChartNearest, NearestPointByTimeHalfWayGoesToTheLaterPoint) {
    const std::vector<double> x = {0, 10, 20, 40};
    const std::pair<double, int> cases[] = {{-1, -1}, {0, 0},  {4.9, 0}, {5, 1},  {14.9, 1},
                                            {15, 2},  {29, 2}, {30, 3},  {40, 3}, {40.1, -1}};
    for (auto [t, i] : cases) EXPECT_EQ(Log::NearestPointByTime(x, t), i) << t;
    EXPECT_EQ(Log::NearestPointByTime({}, 0), -1);
    EXPECT_EQ(Log::NearestPointByTime({50}, 50), -1);  // a lone point has no neighbour pair
    EXPECT_EQ(Log::NearestPointByTime({50}, 49), -1);
}

TEST_F(LogChartModelFixture, EditsSetTheTablePointAtTheMafCodeUnderTheTime) {
    Fill(1000);  // decimation 2: drawn rows 0, 2, 4, ...
    log.MafLimit = 20;
    struct Case {
        double time, value;
        int code;    // the MAF code of the nearest drawn point
        int expect;  // the table value afterwards
        bool set;
    };
    const Case cases[] = {
        {500, 100.4, 50, 100, true},  // row 50
        {509.9, 7.5, 50, 8, true},    // nearer row 50 than row 52; half to even
        {510, 6.5, 52, 6, true},      // half-way goes to the later point
        {1000, 300, 100, 255, true},  // above the table range
        {1200, -7, 120, 0, true},     // below it
        {200, 99, 20, 10, false},     // at MafLimit: left alone
        {-50, 99, 0, 0, false},       // a time before the start counts as 0: MAF 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const int draws = view.Draws;
        EXPECT_EQ(log.EditTableAt(c.time, c.value, {}), c.set);
        EXPECT_EQ(table.Tab1[c.code], c.expect);
        EXPECT_EQ(view.Draws, draws + 1);  // the "Tab" curve follows
    }
    EXPECT_EQ(view.Curve("Tab")->Y[50], 255);  // row 100
    const int history = table.HistoryCount;
    EXPECT_FALSE(log.EditTableAt(99999, 50, {}));  // beyond the last drawn point
    EXPECT_EQ(table.HistoryCount, history);
}

TEST_F(LogChartModelFixture, EditsWhileLoggingSetTheTableButKeepTheCurves) {
    Fill(1000);
    log.Logging = 1;
    const int draws = view.Draws;
    EXPECT_TRUE(log.EditTableAt(1500, 77, {}));  // row 150, MAF 150
    EXPECT_EQ(table.Tab1[150], 77);
    EXPECT_EQ(view.Draws, draws);
    log.Logging = 0;
}

TEST_F(LogChartModelFixture, SetUpStartsWithTpsAndMarkersOffAndEmptiesTheLog) {
    Fill(500);
    log.DataPresent = 1;
    log.InitChart(&view, &table);
    EXPECT_EQ(log.Rows(), 0);
    EXPECT_EQ(log.DataPresent, 0);
    EXPECT_EQ(view.Titles.first, QString::fromUtf8("Уровень сигнала"));
    EXPECT_EQ(view.Titles.second, QString::fromUtf8("Время"));
    EXPECT_EQ(view.Axes[2], -30);
    EXPECT_EQ(view.Axes[3], 300);
    for (int s = 0; s < kLogDataSeries; ++s) {
        EXPECT_EQ(view.Shown[s], s != 1) << s;
        EXPECT_EQ(log.SeriesButtonDown[s], s != 1) << s;
    }
    EXPECT_FALSE(view.Markers);

    log.SeriesButtonClick(1, true);
    EXPECT_TRUE(view.Shown[1]);
    log.SeriesButtonClick(kMafMarkersButton, true);
    EXPECT_TRUE(view.Markers);
    log.SeriesButtonClick(0, false);
    EXPECT_FALSE(view.Shown[0]);
    log.SeriesButtonClick(14, false);  // no such button
    EXPECT_EQ(view.Shown.count(14), 0u);

    log.SetAxisTitles("Signal Level", "Time");
    EXPECT_EQ(view.Titles, (std::pair<QString, QString>{"Signal Level", "Time"}));
}

// A curve's hint tells the "O2" of its own point; a horizontal line, whose two points are the
// first and last drawn rows, the "O2" nearest the cursor's time.
TEST_F(LogChartModelFixture, HintTextsNameTheValueTheO2UnderTheCursorAndTheStep) {
    Fill(1000);
    log.SetDecimation(2150);  // 0.05s
    log.Redraw(log.Decimation);
    EXPECT_EQ(log.PressHintText(0, 11), "55  0.05s");  // row 55
    EXPECT_EQ(log.MoveHintText(0, 11, 9000), "MAF=55\nO2=55\n0.05s");
    const std::pair<double, int> lineCases[] = {
        {552, 55},     // drawn row 55
        {3000, 44},    // row 300
        {-5, 0},       // before the first drawn row
        {20000, 227},  // past the last drawn row, 995
    };
    for (const auto& [time, o2] : lineCases)
        EXPECT_EQ(log.MoveHintText(13, 1, time), QString("MAFLimit=0\nO2=%1\n0.05s").arg(o2))
            << time;
    EXPECT_EQ(log.PressHintText(0, 100000), "");
    EXPECT_EQ(log.MoveHintText(17, 0, 0), "");
    EXPECT_EQ(log.EditHintText(300.4), "255  0.05s");
    EXPECT_EQ(log.EditHintText(65.5), "66  0.05s");
}

}  // namespace
