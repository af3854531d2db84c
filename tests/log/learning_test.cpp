// Learning the table from the shown rows: the smoothed lambda reading moves each point by one
// code, the logged converter output is copied, and rows without a computed "O2SM" take no part.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "LogTestSupport.h"
#include "TableTestSupport.h"

namespace {

// A log bound to a main table whose points all stand at 100; O2Target 40 and O2FromDash 25.
struct LearnSetup {
    LearnSetup() {
        log.Table = &bound.table;
        bound.Fill(100);
        log.O2Target = 40;
        log.O2FromDash = 25;
    }
    // One row; the whole log counts as shown and as smoothed.
    void Row(int maf, int converter, int o2Sm) {
        LogRow row{};
        row[LogCol::Maf] = maf;
        row[LogCol::Converter] = converter;
        row[LogCol::O2Sm] = o2Sm;
        log.AppendRow(row);
        log.ViewFirst = 0;
        log.ViewLast = log.Rows() - 1;
        log.O2SmoothFirst = 0;
        log.O2SmoothEnd = log.Rows();
    }
    int Point(int code) const { return bound.table.Tab1[code]; }
    int Writes() const { return bound.table.HistoryCount - historyAtStart; }

    BoundTable bound;
    Log log{nullptr, nullptr, nullptr};
    int historyAtStart = bound.table.HistoryCount;
};

struct LearnRig : ::testing::Test, LearnSetup {};

struct O2Case {
    int type;
    bool toyota;
    int target, fromDash, o2Sm;
    int delta;
};

TEST_F(LearnRig, EachShownPointMovesOneCodeTowardTheMixtureOrStays) {
    const O2Case cases[] = {
        // Type 0: above the target is rich, below the reference lean.
        {0, false, 40, 25, 45, -1},
        {0, true, 40, 25, 45, +1},
        {0, false, 40, 25, 20, +1},
        {0, true, 40, 25, 20, -1},
        {0, false, 40, 25, 30, 0},
        {0, false, 40, 25, 40, 0},
        {0, false, 40, 25, 25, 0},
        {0, false, 20, 30, 25, +1},  // rich and lean at once: lean decides
        // Wideband types: below the target is rich, above the reference lean.
        {1, false, 140, 150, 130, -1},
        {3, false, 140, 150, 160, +1},
        {4, false, 140, 150, 145, 0},
        {4, true, 140, 150, 160, -1},
        {2, false, 140, 150, 130, -1},  // type 2 follows the wideband rule
    };
    for (const O2Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " toyota " << c.toyota << " O2SM " << c.o2Sm);
        LearnSetup rig;
        rig.log.O2Target = c.target;
        rig.log.O2FromDash = c.fromDash;
        rig.Row(60, 90, c.o2Sm);
        rig.log.LearnFromO2(LambdaSensorAt(c.type), c.toyota, {});
        EXPECT_EQ(rig.Point(60), 100 + c.delta);
        EXPECT_EQ(rig.Point(59), 100);
        EXPECT_EQ(rig.Writes(), 1);  // written also when unchanged
    }
}

TEST_F(LearnRig, TheFirstShownRowOfEachCodeDecides) {
    Row(50, 90, 45);  // rich: down
    Row(50, 90, 20);
    Row(51, 90, 20);  // lean: up
    Row(51, 90, 45);
    Row(50, 90, 20);
    log.LearnFromO2(LambdaSensor::ZeroToOneVolt, false, {});
    EXPECT_EQ(Point(50), 99);
    EXPECT_EQ(Point(51), 101);
    EXPECT_EQ(Writes(), 2);

    // A view that starts later lets later rows decide: 51 rich, 50 lean.
    log.ViewFirst = 3;
    log.LearnFromO2(LambdaSensor::ZeroToOneVolt, false, {});
    EXPECT_EQ(Point(50), 100);
    EXPECT_EQ(Point(51), 100);
}

TEST_F(LearnRig, ZeroPointsTakeTheConverterOutputAndEndsAreClamped) {
    bound.table.Tab1[10] = 0;
    bound.table.Tab1[11] = 0;
    bound.table.Tab1[12] = 255;
    bound.table.Tab1[13] = 1;
    bound.table.Tab1[14] = 0;
    Row(10, 90, 20);  // lean: the output 90 plus one
    Row(11, 0, 20);   // no output logged either: left alone
    Row(12, 90, 20);  // 255 asked up stays 255
    Row(13, 90, 45);  // 1 asked down is 0
    Row(14, 300, 20);
    log.LearnFromO2(LambdaSensor::ZeroToOneVolt, false, {});
    EXPECT_EQ(Point(10), 91);
    EXPECT_EQ(Point(11), 0);
    EXPECT_EQ(Point(12), 255);
    EXPECT_EQ(Point(13), 0);
    EXPECT_EQ(Point(14), 255);
    EXPECT_EQ(Writes(), 4);
}

TEST_F(LearnRig, CodesAtOrBelowTheLimitAndRowsPastTheEndAreLeftAlone) {
    for (int maf : {29, 30, 31, 200}) Row(maf, 90, 20);
    log.ViewLast = 1000;  // a view past the last row is cut there
    log.SetMafLimit(30);
    log.LearnFromO2(LambdaSensor::ZeroToOneVolt, false, {});
    EXPECT_EQ(Point(29), 100);
    EXPECT_EQ(Point(30), 100);
    EXPECT_EQ(Point(31), 101);
    EXPECT_EQ(Point(200), 101);

    log.SetMafLimit(255);
    const auto before = bound.Codes();
    const int writes = Writes();
    log.LearnFromO2(LambdaSensor::ZeroToOneVolt, false, {});
    log.CopyConverterToTable({});
    EXPECT_EQ(bound.Codes(), before);
    EXPECT_EQ(Writes(), writes);
}

TEST_F(LearnRig, CopyWritesTheFirstLoggedOutputOfEachCodeAboveTheLimitZeroToo) {
    Row(40, 0, 0);
    Row(40, 70, 0);
    Row(41, 150, 0);
    Row(10, 150, 0);
    log.SetMafLimit(10);
    log.O2SmoothEnd = 0;  // the copy does not need "O2SM"
    log.CopyConverterToTable({});
    EXPECT_EQ(Point(40), 0);
    EXPECT_EQ(Point(41), 150);
    EXPECT_EQ(Point(10), 100);
    EXPECT_EQ(Writes(), 2);
}

// The rows are scanned a block at a time: first rows at and around the block borders count.
TEST_F(LearnRig, FirstRowsAcrossTheScanBlocks) {
    const int32_t rows = 3 * LogColumn::kChunkSize;
    for (int32_t r = 0; r < rows; ++r) Row(0, 90, 45);  // code 0 lies at the limit
    const std::pair<int32_t, int> firsts[] = {{4095, 60}, {4096, 61}, {8191, 62}, {rows - 1, 63}};
    {
        std::lock_guard lock(log.ColumnsLock);
        for (const auto& [row, code] : firsts) {
            log.Columns[LogCol::Maf][row] = code;
            log.Columns[LogCol::O2Sm][row] = 20;  // lean
        }
    }
    log.LearnFromO2(LambdaSensor::ZeroToOneVolt, false, {});
    for (const auto& [row, code] : firsts) EXPECT_EQ(Point(code), 101) << row;
    EXPECT_EQ(Writes(), 4);
}

// Each write may move other points through interpolation: the next row reads the table anew.
TEST_F(LearnRig, EachPointIsReadAfterTheWritesBeforeIt) {
    Row(100, 90, 20);  // anchor 100 at 101
    Row(150, 90, 20);  // anchor 150 at 101
    Row(120, 90, 20);  // between them: reads the interpolated value first
    log.LearnFromO2(LambdaSensor::ZeroToOneVolt, false, {Modifier::Shift});
    EXPECT_EQ(Point(100), 101);
    EXPECT_EQ(Point(150), 101);
    EXPECT_EQ(Point(120), 102);
}

// The log of a finished run: "O2" 10 throughout (lean for type 0), airflow code = row.
struct SmoothedRun : LearnRig {
    static constexpr int kRows = 100;  // "O2SM" computed in rows 30 to 80
    void Record(int o2) {
        log.Clear();
        for (int r = 0; r < kRows; ++r) {
            LogRow row{};
            row[LogCol::Maf] = r;
            row[LogCol::Converter] = 90;
            row[LogCol::O2] = o2;
            log.AppendRow(row);
        }
        log.ViewFirst = 0;
        log.ViewLast = kRows - 1;
    }
    std::vector<int> Raised() const {
        std::vector<int> codes;
        for (int c = 0; c < 256; ++c)
            if (Point(c) != 100) codes.push_back(c);
        return codes;
    }
    static std::vector<int> Codes(int first, int last) {
        std::vector<int> codes;
        for (int c = first; c <= last; ++c) codes.push_back(c);
        return codes;
    }
};

TEST_F(SmoothedRun, RowsWithoutAComputedMeanAreSkipped) {
    Record(10);
    log.LearnFromO2(LambdaSensor::ZeroToOneVolt, false,
                    {});  // during a run nothing is smoothed yet
    EXPECT_TRUE(Raised().empty());
    EXPECT_EQ(Writes(), 0);

    log.ComputeO2Smooth(30, kRows - 2);
    EXPECT_EQ(log.O2SmoothFirst, 30);
    EXPECT_EQ(log.O2SmoothEnd, 81);
    log.LearnFromO2(LambdaSensor::ZeroToOneVolt, false, {});
    EXPECT_EQ(Raised(), Codes(30, 80));
}

TEST_F(SmoothedRun, AComputedMeanOfZeroIsAReading) {
    Record(0);
    log.ComputeO2Smooth(30, kRows - 2);
    log.LearnFromO2(LambdaSensor::ZeroToOneVolt, false, {});
    EXPECT_EQ(Raised(), Codes(30, 80));
}

TEST_F(SmoothedRun, ALoadedLogKeepsItsComputedRowsAndAnUnsmoothedOneHasNone) {
    QTemporaryDir dir;
    const QString path = dir.filePath("run.log");
    Record(10);
    log.SaveToFile(path);  // saved during the run: no computed row
    log.ComputeO2Smooth(30, kRows - 2);
    log.LoadFromFile(path);
    EXPECT_EQ(log.O2SmoothEnd - log.O2SmoothFirst, 0);
    log.ViewLast = kRows - 1;
    log.LearnFromO2(LambdaSensor::ZeroToOneVolt, false, {});
    EXPECT_TRUE(Raised().empty());

    Record(10);
    log.ComputeO2Smooth(30, kRows - 2);
    log.SaveToFile(path);
    log.Clear();
    log.LoadFromFile(path);
    EXPECT_EQ(log.O2SmoothFirst, 30);
    EXPECT_EQ(log.O2SmoothEnd, 81);
    log.ViewLast = kRows - 1;
    log.LearnFromO2(LambdaSensor::ZeroToOneVolt, false, {});
    EXPECT_EQ(Raised(), Codes(30, 80));
}

TEST_F(SmoothedRun, SmoothingThatMeetsTheComputedRowsJoinsThem) {
    Record(10);
    log.ComputeO2Smooth(50, 60);
    log.ComputeO2Smooth(30, 50);
    EXPECT_EQ(log.O2SmoothFirst, 30);
    EXPECT_EQ(log.O2SmoothEnd, 60);
    log.ComputeO2Smooth(70, 75);  // apart: the rows in between hold no reading
    EXPECT_EQ(log.O2SmoothFirst, 70);
    EXPECT_EQ(log.O2SmoothEnd, 75);
    log.Clear();
    EXPECT_EQ(log.O2SmoothEnd, 0);
}

TEST_F(LearnRig, TheSettersMoveTheLinesAndRedrawADrawnChart) {
    RecordingLogView view;
    log.SetView(&view);
    for (int r = 0; r < 200; ++r) Row(50, 90, 30);
    log.DataPresent = 1;
    log.SetMafLimit(70);
    log.SetO2Target(35);
    log.SetO2Reference(28);
    EXPECT_EQ(log.MafLimit, 70);
    EXPECT_EQ(log.O2Target, 35);
    EXPECT_EQ(log.O2FromDash, 28);
    EXPECT_EQ(log.GetLiveSettings().AutocorrTarget, 28);
    EXPECT_EQ(view.Draws, 3);
    ASSERT_TRUE(view.Curve("O2FromDash"));
    EXPECT_EQ(view.Curve("O2FromDash")->Y.front(), 28);

    log.LearnFromO2(LambdaSensor::ZeroToOneVolt, false, {});  // learning redraws too
    EXPECT_EQ(view.Draws, 4);
}

}  // namespace
