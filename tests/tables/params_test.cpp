// Table blocks, parameters and the point interface of the table model.
#include <gtest/gtest.h>

#include "TableTestSupport.h"

namespace {

TEST(TableModel, NewTableHoldsZerosUntilTheChartSetUp) {
    RecordingView view;  // outlives the table, which lets go of it when it goes
    Table t(nullptr);
    EXPECT_EQ(t.Tab1, std::vector<int>(kTableSize, 0));
    EXPECT_EQ(t.Tab2, std::vector<int>(kTableSize, 0));
    EXPECT_EQ(t.Trained.size(), size_t{kCodes});
    EXPECT_EQ(t.TrainedMarks.size(), size_t{kCodes});
    EXPECT_EQ(t.HistoryCount, 0);

    t.InitChart(&view, true);
    // The eight parameters lie between the codes and the correction cells. A stored 128 shows as
    // 100 in the smoothing boxes but as 0 in the enrichment box, whose scale is centred on 128.
    EXPECT_EQ(std::vector<int>(t.Tab1.begin() + kParamsAt, t.Tab1.begin() + kIatAt),
              (std::vector<int>{4, 5, 128, 64, 128, 128, 128, 255}));
    EXPECT_EQ(view.Texts[0], (ParamTexts{"4", "5", "0", "50", "100", "100", "100", "255"}));
    EXPECT_EQ(t.HistoryCount, 1);
    EXPECT_EQ(view.Redraws, 1);
}

struct ShowCase {
    int entry;
    int stored;
    const char* shown;
};

class ShowParamsTest : public ::testing::TestWithParam<ShowCase> {};

// The shown percent multiplies by a factor a hair below 0.78125: exact halves go toward zero.
TEST_P(ShowParamsTest, ShowsTheScaledValue) {
    BoundTable b;
    b.table.Tab1[GetParam().entry] = GetParam().stored;
    b.table.ShowParams(1);
    EXPECT_EQ(b.view.Texts[0][GetParam().entry - kParamsAt], GetParam().shown);
}

// Smoothing and enleanment show stored * 100 / 128: 48 gives 37.5 and must show 37, where rounding
// half up or half to even would give 38. Enrichment takes 128 off before scaling: 112 becomes -16,
// then -12.5, shown as -12. Times and thresholds are shown unscaled.
INSTANTIATE_TEST_SUITE_P(
    Scaling, ShowParamsTest,
    ::testing::Values(ShowCase{kSmoothMaf, 16, "12"}, ShowCase{kSmoothMaf, 48, "37"},
                      ShowCase{kSmoothMaf, 80, "62"}, ShowCase{kSmoothTps, 112, "87"},
                      ShowCase{kSmoothRpm, 144, "112"}, ShowCase{kSmoothMaf, 176, "137"},
                      ShowCase{kSmoothMaf, 208, "162"}, ShowCase{kSmoothMaf, 240, "187"},
                      ShowCase{kSmoothMaf, 128, "100"}, ShowCase{kEnleanmentFactor, 64, "50"},
                      ShowCase{kEnrichmentFactor, 128, "0"}, ShowCase{kEnrichmentFactor, 144, "12"},
                      ShowCase{kEnrichmentFactor, 176, "37"},
                      ShowCase{kEnrichmentFactor, 240, "87"},
                      ShowCase{kEnrichmentFactor, 112, "-12"},
                      ShowCase{kEnrichmentFactor, 80, "-37"},
                      ShowCase{kEnrichmentFactor, 0, "-100"}, ShowCase{kMafTime, 4, "4"},
                      ShowCase{kTreshold, 200, "200"}, ShowCase{kTpsThreshold, 255, "255"}));

struct ReadCase {
    int entry;
    const char* text;
    int stored;
};

class ReadParamsTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadParamsTest, StoresTheParsedAndScaledValue) {
    BoundTable b;
    b.view.Texts[0][GetParam().entry - kParamsAt] = GetParam().text;
    b.table.ReadParams(1);
    EXPECT_EQ(b.table.Tab1[GetParam().entry], GetParam().stored);
}

// Percent goes back through 128 / 100 and is rounded: 99 gives 126.72, stored as 127, and
// enrichment -12 gives 128 - 15.36 = 112.64, stored as 113. Results are held to 0..255. Parsing
// skips leading blanks, accepts a sign and stops at the first character that is no digit; text
// without a number counts as 0, which enrichment stores as 128. kTpsThreshold ends at 255 both for
// 17 and for an empty box.
INSTANTIATE_TEST_SUITE_P(
    ScalingAndParsing, ReadParamsTest,
    ::testing::Values(
        ReadCase{kSmoothMaf, "50", 64}, ReadCase{kSmoothMaf, "100", 128},
        ReadCase{kSmoothTps, "99", 127}, ReadCase{kSmoothRpm, "", 0},
        ReadCase{kEnleanmentFactor, "37", 47}, ReadCase{kEnrichmentFactor, "", 128},
        ReadCase{kEnrichmentFactor, "-12", 113}, ReadCase{kEnrichmentFactor, "-100", 0},
        // 100 % would be 256, whose low byte leaves the program as -100 %: kept at 255.
        ReadCase{kEnrichmentFactor, "100", 255}, ReadCase{kEnrichmentFactor, "-101", 0},
        ReadCase{kSmoothMaf, "250", 255}, ReadCase{kMafTime, "  42abc", 42},
        ReadCase{kMafTime, "\t+7", 7}, ReadCase{kMafTime, "4 2", 4}, ReadCase{kMafTime, "abc", 0},
        ReadCase{kMafTime, "-3", 0}, ReadCase{kTreshold, "300", 255},
        ReadCase{kTreshold, "99999999999999999999", 255}, ReadCase{kTpsThreshold, "17", 255},
        ReadCase{kTpsThreshold, "", 255}));

TEST(TableModel, ParametersOfTheSecondBlockUseItsOwnBoxes) {
    BoundTable b;
    b.table.InitSecondTable();
    b.view.Texts[1][kSmoothMaf - kParamsAt] = "50";
    b.table.ReadParams(2);
    EXPECT_EQ(b.table.Tab2[kSmoothMaf], 64);
    EXPECT_EQ(b.table.Tab1[kSmoothMaf], 128);
}

TEST(TableModel, SetTab1PointKeepsALearnedPointLearned) {
    BoundTable b;
    b.Fill(100);
    b.Learn({50});
    // A write to a learned code updates Trained along with Tab1. Code 60 was not learned, so its
    // Trained entry stays 0.
    b.table.SetTab1Point(50, 120, {});
    b.table.SetTab1Point(60, 130, {});
    EXPECT_EQ(b.table.Tab1[50], 120);
    EXPECT_EQ(b.table.Trained[50], 120);
    EXPECT_EQ(b.table.Tab1[60], 130);
    EXPECT_EQ(b.table.Trained[60], 0);
    // The chart set-up accounts for one snapshot and one redraw, and the two point writes add one
    // each.
    EXPECT_EQ(b.table.HistoryCount, 3);
    EXPECT_EQ(b.view.Redraws, 3);
}

TEST(TableModel, SetTab1PointWithoutShiftClearsEveryMark) {
    BoundTable b;
    // A mark is planted in each of the three lists, since a point set without Shift drops the
    // marks of all of them, not just those of Tab1.
    b.table.Tab1Marks[300] = kMarked;
    b.table.Tab2Marks[10] = kMarked;
    b.table.TrainedMarks[20] = kMarked;
    b.table.SetTab1Point(5, 9, {});
    EXPECT_EQ(b.table.Tab1Marks, std::vector<int>(kTableSize, 0));
    EXPECT_EQ(b.table.Tab2Marks, std::vector<int>(kTableSize, 0));
    EXPECT_EQ(b.table.TrainedMarks, std::vector<int>(kCodes, 0));
}

TEST(TableModel, SetTab1PointWithShiftAnchorsAndInterpolates) {
    BoundTable b;
    // The two Shift clicks make anchors (10, 20) and (20, 40). The line between them rises 2 per
    // code, so code 15 gets 30.
    b.table.SetTab1Point(10, 20, {Modifier::Shift});
    b.table.SetTab1Point(20, 40, {Modifier::Shift});
    EXPECT_EQ(b.table.Tab1Marks[10], kMarked);
    EXPECT_EQ(b.table.Tab1Marks[20], kMarked);
    EXPECT_EQ(b.table.Tab1[15], 30);
    EXPECT_EQ(b.table.Tab1[21], 0);  // no Ctrl: no running on

    // The new anchor (30, 60) keeps the slope of 2. Ctrl carries it on past code 30: code 40 gets
    // 80, and code 255 would get 510, which is held at 255.
    b.table.SetTab1Point(30, 60, {Modifier::Shift, Modifier::Ctrl});
    EXPECT_EQ(b.table.Tab1[25], 50);
    EXPECT_EQ(b.table.Tab1[40], 80);  // Ctrl: the line runs on past the clicked last anchor
    EXPECT_EQ(b.table.Tab1[255], 255);
}

TEST(TableModel, CodesOutsideTheTableStayWithinIt) {
    BoundTable b;
    // Both arguments are held to 0..255: -7 with 300 writes 255 at code 0, and 1000 with 42 writes
    // 42 at code 255.
    b.table.SetTab1Point(-7, 300, {});
    b.table.SetTab1Point(1000, 42, {});
    EXPECT_EQ(b.table.Tab1[0], 255);
    EXPECT_EQ(b.table.Tab1[255], 42);
    // The entry right after the last code is the first parameter; a code let through above 255
    // could overwrite it, so its default 4 must survive.
    EXPECT_EQ(b.table.Tab1[kParamsAt], 4);
    EXPECT_EQ(b.table.GetTab1Point(999), 42);
    EXPECT_EQ(b.table.GetTab1Point(-1), 255);
}

TEST(TableModel, LineSettersRedrawAndFlagSettersDoNot) {
    BoundTable b;
    const int before = b.view.Redraws;
    b.table.SetToyota(1);
    b.table.SetInterpolateEnds(1);
    EXPECT_EQ(b.view.Redraws, before);
    b.table.SetMaxMaf(180);
    b.table.SetMaxMafAnyway(200);
    EXPECT_EQ(b.table.MaxMafLine, 180);
    EXPECT_EQ(b.table.MaxMafAnywayLine, 200);
    EXPECT_EQ(b.view.Redraws, before + 2);
    EXPECT_EQ(b.table.Toyota, 1);
    EXPECT_EQ(b.table.InterpolateEnds, 1);
}

TEST(TableModel, DashboardRedrawsOnlyWhileAttached) {
    RecordingView view;
    Table t(nullptr);
    t.InitChart(&view, false);
    t.SetLiveValues(100, 120, 7, 130, 140, 251, 5);
    EXPECT_EQ(view.DashboardRedraws, 0);
    // The first SetLiveValues redrew nothing; attaching and the second call together bring the
    // count to 2.
    t.AttachDashboard();
    t.SetLiveValues(100, 120, 7, 130, 140, 251, 5);
    EXPECT_EQ(view.DashboardRedraws, 2);
    EXPECT_EQ(t.LiveMaf, 100);
    EXPECT_EQ(t.LiveOut, 120);
    EXPECT_EQ(t.LiveIat, 130);
    EXPECT_EQ(t.LiveEct, 140);
    EXPECT_EQ(t.LiveIatCorr, 251);
    EXPECT_EQ(t.LiveEctCorr, 5);
}

TEST(TableModel, NearestLearnedCodeTakesTheNearerSideAndTiesGoDown) {
    BoundTable b;
    b.Fill(100);
    // With nothing learned, the codes just outside the table serve as ends: 127 is 128 away from
    // -1 and 129 from 256, while for 128 it is the other way round.
    EXPECT_EQ(b.table.NearestLearnedCode(127), -1);
    EXPECT_EQ(b.table.NearestLearnedCode(128), 256);
    b.Learn({10, 20});
    EXPECT_EQ(b.table.NearestLearnedCode(15), 10);
    EXPECT_EQ(b.table.NearestLearnedCode(16), 20);
    EXPECT_EQ(b.table.NearestLearnedCode(20), 20);
}

struct SetPointCase {
    SeriesRole role;
    int code;
    int value;
    int entry;  // written entry of Tab1 (or Tab2 for the second family); -1: Trained[code]
    int expected;
};

class SetPointTest : public ::testing::TestWithParam<SetPointCase> {};

TEST_P(SetPointTest, WritesTheActiveSeriesWithinItsRange) {
    BoundTable b;
    b.Fill(100);
    b.table.SetActiveSeries(GetParam().role);
    b.table.SetPoint(GetParam().code, GetParam().value, {});
    // Relies on the order of SeriesRole: the roles of the second family must come at or after
    // Tab2.
    const bool second = GetParam().role >= SeriesRole::Tab2;
    // A negative entry has to be sorted out first, because the other two branches use it as an
    // index.
    const int got = GetParam().entry < 0 ? b.table.Trained[GetParam().code]
                    : second             ? b.table.Tab2[GetParam().entry]
                                         : b.table.Tab1[GetParam().entry];
    EXPECT_EQ(got, GetParam().expected);
}

// A correction cell covers four codes, so code 255 lands in cell 63 and code 8 in cell 2.
// Corrections are held to -30..30, table values to 0..255. After Fill(100) a Trained point of 100
// is stored, while 99 leaves 0.
INSTANTIATE_TEST_SUITE_P(
    Roles, SetPointTest,
    ::testing::Values(SetPointCase{SeriesRole::Tab1, 10, 300, 10, 255},
                      SetPointCase{SeriesRole::Tab1, 10, -4, 10, 0},
                      SetPointCase{SeriesRole::IatCorr, 3, 12, kIatAt, 12},
                      SetPointCase{SeriesRole::IatCorr, 255, -99, kIatAt + 63, -30},
                      SetPointCase{SeriesRole::EctCorr, 8, 40, kEctAt + 2, 30},
                      SetPointCase{SeriesRole::Trained, 10, 100, -1, 100},
                      SetPointCase{SeriesRole::Trained, 10, 99, -1, 0},
                      SetPointCase{SeriesRole::Tab2, 300, 77, 255, 77},
                      SetPointCase{SeriesRole::IatCorr2, 4, -5, kIatAt + 1, -5}));

}  // namespace
