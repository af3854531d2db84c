/*
 * Exercises the log's storage and chart logic in memory, with no link or bus behind it. Rows go in
 * through AppendRow or straight into the columns, and results are read back from the columns, from
 * the log's public fields or from a recording view that keeps the axes, curves and number of
 * draws. The chart cases depend on call order: rows first, then ResetView or hand-set view bounds,
 * then Redraw. DataPresent and Logging are set by hand where a case needs the state of a run.
 */
#include <gtest/gtest.h>

#include <random>

#include "LogTestSupport.h"
#include "tables/Table_iat_ect_corr.h"

namespace {

TEST(LogColumn, GrowsAcrossChunksWithoutLosingValues) {
    LogColumn column;
    // Three full chunks and 17 values of a fourth, so the Append below starts inside a partly
    // filled chunk and not on a boundary.
    const int32_t n = 3 * LogColumn::kChunkSize + 17;
    for (int32_t i = 0; i < n; ++i) column.push_back(i * 7 - 100);
    std::vector<int32_t> more(5000);
    for (size_t i = 0; i < more.size(); ++i) more[i] = -static_cast<int32_t>(i);
    column.Append(more.data(), static_cast<int32_t>(more.size()));
    ASSERT_EQ(column.size(), n + 5000);
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(column[i], i * 7 - 100);
    for (int32_t i = 0; i < 5000; ++i) ASSERT_EQ(column[n + i], -i);

    // A copy that reaches past the end reads zeros there.
    std::vector<int32_t> out(30, -1);
    // Ten of the 30 requested values exist, -4990 to -4999, and land in out[0] to out[9]. The
    // buffer starts as -1, so the zeros after them prove that the copy writes the tail and does
    // not merely leave it alone.
    column.CopyOut(column.size() - 10, 30, out.data());
    EXPECT_EQ(out[9], -4999);
    EXPECT_EQ(out[10], 0);
    EXPECT_EQ(out[29], 0);

    // A cleared column keeps its memory for the next rows; a released one gives it back.
    const size_t held = column.MemoryBytes();
    column.clear();
    EXPECT_EQ(column.size(), 0);
    for (int32_t i = 0; i < n; ++i) column.push_back(-i);
    // The n values refilled here are 5000 fewer than the column held before, so equal memory means
    // that clear kept the chunks and that refilling allocated nothing more.
    EXPECT_EQ(column.MemoryBytes(), held);
    EXPECT_EQ(column[n - 1], -(n - 1));
    column.release();
    EXPECT_EQ(column.size(), 0);
    EXPECT_EQ(column.MemoryBytes(), 0u);
    EXPECT_THROW(column.reserve(LogColumn::kMaxSize + 1), std::length_error);
}

TEST(LogColumn, AReservationTakesAboutTheRoomOfItsRows) {
    for (int32_t n : {1000, 600000, 1000000}) {
        SCOPED_TRACE(n);
        LogColumn column;
        column.reserve(n);
        const size_t reserved = column.MemoryBytes();
        const size_t data = sizeof(int32_t) * n;
        EXPECT_GE(reserved, data);
        // The slack is a sixteenth of the data plus 64 KiB. The fixed part dominates for 1000
        // rows; a million rows take 4000000 bytes of data and may reserve at most 4315536.
        EXPECT_LE(reserved, data + data / 16 + 64 * 1024);
        for (int32_t i = 0; i < n; ++i) column.push_back(i ^ 0x5555);
        EXPECT_EQ(column.MemoryBytes(), reserved);
        for (int32_t i = 0; i < n; i += 997) ASSERT_EQ(column[i], i ^ 0x5555);
        // Past the reservation the column grows by single chunks.
        while (column.MemoryBytes() == reserved) column.push_back(1);
        // The loop above stops at the first push that changes the memory, so this difference is
        // the cost of exactly one growth step: one chunk of values plus less than 64 KiB of
        // bookkeeping.
        const size_t grown = column.MemoryBytes() - reserved;
        EXPECT_GE(grown, sizeof(int32_t) * LogColumn::kChunkSize);
        EXPECT_LT(grown, sizeof(int32_t) * LogColumn::kChunkSize + 64 * 1024);
        EXPECT_EQ(column[n - 1], (n - 1) ^ 0x5555);
    }
}

// A log of given "O2" values, as a finished run leaves it.
struct O2Log {
    Log log{nullptr, nullptr, nullptr};
    explicit O2Log(const std::vector<int32_t>& o2) {
        for (int32_t v : o2) {
            LogRow row{};
            row[LogCol::O2] = v;
            log.AppendRow(row);
        }
    }
    std::vector<int32_t> Smooth() { return ColumnValues(log, LogCol::O2Sm); }
};

// The mean over rows r - 20 to r + 19 where that whole window exists, else 0.
std::vector<int32_t> ExpectedSmooth(const std::vector<int32_t>& o2, int from, int to) {
    std::vector<int32_t> out(o2.size(), 0);
    for (int r = from; r < to; ++r) {
        // The window is lopsided: 20 rows before, the row itself and 19 after, 40 in all. For 200
        // rows the rows with a whole window are therefore 20 to 180.
        if (r - 20 < 0 || r + 19 >= static_cast<int>(o2.size())) continue;
        int64_t sum = 0;
        for (int k = r - 20; k <= r + 19; ++k) sum += o2[k];
        out[r] = static_cast<int32_t>(sum / 40);
    }
    return out;
}

TEST(ComputeO2Smooth, FillsOnlyRowsWhoseWholeWindowExists) {
    std::mt19937 random(3);
    // The sizes surround the first one that yields a mean. Row 30 needs row 49, so 49 rows give
    // nothing and 50 rows fill row 30 alone. With 0 and 29 rows the stop lies below the start, and
    // nothing may be written.
    for (int rows : {0, 29, 49, 50, 51, 100, 1000}) {
        SCOPED_TRACE(rows);
        std::vector<int32_t> o2(rows);
        // Readings stay within 70 to 229, so no mean can be 0 and a zero in the result can only
        // mean an unfilled row. The fixed seed makes each run repeat the same values.
        for (auto& v : o2) v = 70 + static_cast<int32_t>(random() % 160);
        O2Log subject(o2);
        // The stop passes the view's last row, rows - 2.
        subject.log.ComputeO2Smooth(30, rows - 2);
        const auto smooth = subject.Smooth();
        EXPECT_EQ(smooth, ExpectedSmooth(o2, 30, rows - 2));
        if (rows >= 50) {
            EXPECT_NE(smooth[30], 0);
            EXPECT_NE(smooth[rows - 20], 0);
            EXPECT_EQ(smooth[rows - 19], 0);
        }
    }
}

TEST(ComputeO2Smooth, ConstantAndSingleValueWindowsAndAnEarlyStart) {
    O2Log constant(std::vector<int32_t>(200, 147));
    constant.log.ComputeO2Smooth(30, 198);
    auto smooth = constant.Smooth();
    for (int r = 30; r <= 180; ++r) ASSERT_EQ(smooth[r], 147) << r;
    EXPECT_EQ(smooth[29], 0);
    EXPECT_EQ(smooth[181], 0);

    std::vector<int32_t> o2(100, 0);
    // One reading of 40 spread over 40 rows gives a mean of exactly 1. Row 80 still sees it, as
    // its window runs from 60 to 99, the last row of this log.
    o2[69] = 40;  // the last value of row 50's window
    O2Log single(o2);
    single.log.ComputeO2Smooth(30, 98);
    EXPECT_EQ(single.Smooth()[50], 1);
    EXPECT_EQ(single.Smooth()[80], 1);
    EXPECT_EQ(single.Smooth()[49], 0);  // 20 rows before, 19 after: row 69 is out of reach

    O2Log early(std::vector<int32_t>(200, 100));
    // Row 19 would need row -1. A start this early leaves the whole column at 0, including rows 20
    // to 180 whose windows do exist, so the start must be at least 20 for anything to be filled.
    early.log.ComputeO2Smooth(19, 198);
    EXPECT_EQ(early.Smooth(), std::vector<int32_t>(200, 0));
}

TEST(SetDecimation, StepAndItsText) {
    // The step is the row count divided by 430, rounded down and at least 1: 859 gives 1 and 860
    // gives 2. The text counts 0.01 s per row, so step 130 reads 1.30s, while step 6005, which is
    // 60.05 s, shows only its 0.05s.
    struct Case {
        int32_t rows, step;
        QString text;
    } cases[] = {
        {-5, 1, "0.01s"},      {0, 1, "0.01s"},
        {859, 1, "0.01s"},     {860, 2, "0.02s"},
        {2150, 5, "0.05s"},    {43000, 100, "1.00s"},
        {55900, 130, "1.30s"}, {430 * 6005, 6005, "0.05s"},  // whole minutes are not shown
    };
    Log log(nullptr, nullptr, nullptr);
    for (const auto& c : cases) {
        log.SetDecimation(c.rows);
        EXPECT_EQ(log.Decimation, c.step) << c.rows;
        EXPECT_EQ(log.StepText, c.text) << c.rows;
    }
}

// A log of rows with "MAF" = row % 200 and the given "Corr" values, bound to a recording view.
struct ChartFixture : ::testing::Test {
    Log log{nullptr, nullptr, nullptr};
    RecordingLogView view;
    ChartFixture() { log.SetView(&view); }

    void Fill(int rows, const std::function<void(LogRow&, int)>& more = {}) {
        for (int r = 0; r < rows; ++r) {
            LogRow row{};
            row[LogCol::Maf] = r % 200;
            row[LogCol::Converter] = r % 256;
            row[LogCol::RpmPeriod] = 1000;
            // The callback runs after the defaults are set, so a case can override them, as the
            // one with an RPM period of 0 does.
            if (more) more(row, r);
            log.AppendRow(row);
        }
    }
};

TEST_F(ChartFixture, ResetViewCoversTheLogAndBoundsTheValueAxisBelowNegativeCorrections) {
    Fill(300, [](LogRow& row, int r) {
        if (r == 10) row[LogCol::Corr] = -35;
        if (r == 20) row[LogCol::LogCorr] = -50;
        if (r == 299) row[LogCol::Corr] = -200;  // the last row takes no part
        if (r == 299) row[LogCol::Maf] = 250;
    });
    // A stacked view is planted first, so that the empty stack below is the work of ResetView.
    log.ViewStack.push_back({1, 2, 3, 4});
    log.ResetView();
    EXPECT_EQ(log.ViewFirst, 0);
    EXPECT_EQ(log.ViewLast, 298);
    EXPECT_EQ(log.MaxMafInLog, 199);
    EXPECT_TRUE(log.ViewStack.empty());
    // The time axis has 10 units per row, so row 298 ends it at 2980. The lower bound is 20 below
    // the lowest Corr value, -35; the LogCorr value of -50 would give -70 by that rule and has no
    // effect.
    EXPECT_EQ(view.Axes, (std::array<double, 4>{0, 2980, -55, 300}));

    Log plain(nullptr, nullptr, nullptr);
    for (int r = 0; r < 10; ++r) plain.AppendRow(LogRow{});
    plain.ResetView();
    // With no negative correction the lower bound rests at -30. This log has no view, so ResetView
    // must also work without one.
    EXPECT_EQ(plain.ValueAxisMin, -30);
}

TEST_F(ChartFixture, ResetViewOfTinyAndLoadedLogsReadsOnlyRowsThatExist) {
    // A loaded log has no IatCorrection or EctCorrection values.
    for (int rows : {0, 1, 2, 3}) {
        SCOPED_TRACE(rows);
        log.Clear();
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < kLogColumnCount; ++c)
                if (c != LogCol::IatCorrection && c != LogCol::EctCorrection)
                    log.Columns[c].push_back(c == LogCol::Corr ? -40 : 5);
        }
        log.ResetView();
        EXPECT_EQ(log.ViewLast, std::max(rows - 2, 0));
        // The last row is left out of the search for the lowest correction. A single row therefore
        // contributes nothing and the bound stays at -30, while with two rows the -40 of row 0
        // moves it to -60.
        EXPECT_EQ(log.ValueAxisMin, rows >= 2 ? -60 : -30);
    }
}

// A log too short to draw leaves no curve of the log drawn before it; a run under way draws
// nothing and keeps what the chart shows.
TEST_F(ChartFixture, FewerThan118RowsEmptyTheCurvesAndARunUnderWayDrawsNothing) {
    Fill(500);
    log.ResetView();
    log.Redraw(1);
    ASSERT_EQ(view.Curve("MAF")->X.size(), 500u);
    log.Clear();
    Fill(117);
    log.ResetView();
    log.Redraw(1);
    // Emptying the curves is itself a draw: the view receives all 17 curves again, without points.
    EXPECT_EQ(view.Draws, 2);
    ASSERT_EQ(view.Curves.size(), 17u);
    for (const LogCurve& c : view.Curves) EXPECT_TRUE(c.X.empty()) << c.Title.toStdString();
    EXPECT_TRUE(log.DrawnCurves.empty() || log.DrawnCurves[0].X.empty());
    EXPECT_EQ(log.DataPresent, 0);

    // A run's first rows, fewer than a drawable log has: nothing is drawn and nothing emptied,
    // so that the run's end draws it.
    log.Logging = 1;
    log.DataPresent = 1;  // frames arrived
    log.Redraw(1);
    EXPECT_EQ(view.Draws, 2);
    EXPECT_EQ(log.DataPresent, 1);
    // This brings the log to 118 rows, enough to draw, so from here on only the Logging flag holds
    // the drawing back.
    Fill(1);
    log.Redraw(1);
    EXPECT_EQ(view.Draws, 2);
    log.Logging = 0;
    log.Redraw(1);
    EXPECT_EQ(view.Draws, 3);
    EXPECT_FALSE(view.Curve("MAF")->X.empty());
    EXPECT_EQ(log.DataPresent, 1);
}

TEST_F(ChartFixture, WholeLogViewDrawsEveryRowToTheLastAndEverySeries) {
    Fill(500, [](LogRow& row, int r) {
        row[LogCol::RpmPeriod] = r == 0 ? 0 : 1000;
        row[LogCol::O2] = r;
    });
    ::Table table(nullptr);
    ASSERT_GE(table.Tab1.size(), 256u);
    // A falling table keeps a looked-up value apart from the row's own: row 5 holds 5, but its
    // table entry is 250.
    for (int i = 0; i < 256; ++i) table.Tab1[i] = 255 - i;
    log.Table = &table;
    log.MafLimit = 12;
    log.ResetView();
    log.SetDecimation(log.Rows() - 2);
    log.Redraw(log.Decimation);

    ASSERT_EQ(view.Curves.size(), 17u);
    const QString titles[] = {"MAF",        "TPS",        "Converter", "Tab",      "Marker",
                              "Enrichment", "RPM/100",    "O2",        "Corr",     "IAT",
                              "ECT",        "O2SM",       "LogCorr",   "MAFLimit", "O2Target",
                              "O2FromDash", "MaxMafInLog"};
    for (size_t i = 0; i < 17; ++i) EXPECT_EQ(view.Curves[i].Title, titles[i]);
    // The view ends at rows - 2, the drawing one step further: the last row.
    const LogCurve* o2 = view.Curve("O2");
    ASSERT_EQ(o2->X.size(), 500u);
    EXPECT_EQ(o2->Y.back(), 499);
    EXPECT_EQ(o2->X[1], 10.0);
    const LogCurve* rpm = view.Curve("RPM/100");
    EXPECT_EQ(rpm->Y[0], 0);   // a period of 0
    EXPECT_EQ(rpm->Y[1], 15);  // 1500 rpm
    EXPECT_EQ(view.Curve("Tab")->Y[5], 255 - 5);
    const LogCurve* limit = view.Curve("MAFLimit");
    // A constant line needs just its two ends, at row 0 and row 499, whatever the number of rows
    // drawn.
    EXPECT_EQ(limit->X, (std::vector<double>{0, 4990}));
    EXPECT_EQ(limit->Y, (std::vector<double>{12, 12}));
    EXPECT_EQ(view.Curve("MaxMafInLog")->Y[0], 199);
    EXPECT_EQ(view.Curve("Enrichment")->Y, std::vector<double>(500, 0));
}

TEST_F(ChartFixture, DecimatedViewsAndAViewPannedPastTheEnd) {
    Fill(10000, [](LogRow& row, int r) { row[LogCol::O2] = r; });
    log.ViewFirst = 4000;
    log.ViewLast = 4999;
    log.Redraw(3);
    const LogCurve* o2 = view.Curve("O2");
    // Drawing starts one step before the view and runs to one step past it: 4000 - 3 is 3997, and
    // 335 steps of 3 from there reach 5002, which is 4999 + 3.
    EXPECT_EQ(o2->Y.front(), 3997);
    EXPECT_EQ(o2->Y.back(), 3997 + 3 * ((5002 - 3997) / 3));
    EXPECT_EQ(view.Curve("O2Target")->X.back(), o2->X.back());

    // One step back from 10005 is row 10000, just past the last row, 9999, so no curve has a
    // point. A first row of 10004 reaches back to 9999 and draws that row alone.
    log.ViewFirst = 10005;
    log.ViewLast = 10500;
    log.Redraw(5);
    for (const auto& curve : view.Curves) EXPECT_TRUE(curve.X.empty()) << curve.Title.toStdString();

    log.ViewFirst = 10004;  // one drawn row: each line gets two points there
    log.Redraw(5);
    EXPECT_EQ(view.Curve("O2")->Y, std::vector<double>{9999});
    EXPECT_EQ(view.Curve("O2FromDash")->X, (std::vector<double>{99990, 99990}));
}

TEST_F(ChartFixture, RefreshRedrawsOnlyOnceFramesArrivedOrTheChartWasDrawn) {
    Fill(200);
    log.ResetView();
    log.RefreshChart();
    EXPECT_EQ(view.Draws, 0);
    log.DataPresent = 1;
    log.RefreshChart();
    EXPECT_EQ(view.Draws, 1);
}

TEST(LogTail, NewestRowsOfEveryColumnThatHoldsThem) {
    Log log(nullptr, nullptr, nullptr);
    for (int r = 0; r < 5000; ++r) {
        LogRow row;
        // Each value carries its row and column, so a shifted row or a swapped column shows up in
        // the comparison.
        for (int c = 0; c < kLogColumnCount; ++c) row[c] = r * 100 + c;
        log.AppendRow(row);
    }
    LogTail tail;
    log.ReadNewestRows(21, tail);
    EXPECT_EQ(tail.Rows, 5000);
    EXPECT_EQ(tail.FirstRow, 4979);
    for (int c = 0; c < kLogColumnCount; ++c) {
        ASSERT_EQ(tail.Columns[c].size(), 21u);
        EXPECT_EQ(tail.Columns[c].front(), 4979 * 100 + c);
        EXPECT_EQ(tail.Columns[c].back(), 4999 * 100 + c);
    }
    log.Columns[LogCol::IatCorrection].clear();  // as after a load
    // The request exceeds the log and is cut to its 5000 rows. The tail is reused on purpose: the
    // 21 values it held for the now empty column must be gone, not kept or replaced by zeros.
    log.ReadNewestRows(100000, tail);
    EXPECT_EQ(tail.FirstRow, 0);
    EXPECT_EQ(tail.Columns[LogCol::Maf].size(), 5000u);
    EXPECT_TRUE(tail.Columns[LogCol::IatCorrection].empty());
}

}  // namespace
