// Straight lines between anchors and between learned points.
#include <gtest/gtest.h>

#include <climits>

#include "TableTestSupport.h"

namespace {

class Interpolation : public ::testing::Test {
protected:
    void Anchor(int i, int value) {
        t.Tab1[i] = value;
        t.Tab1Marks[i] = kMarked;
    }
    void Fill(int value) { std::fill(t.Tab1.begin(), t.Tab1.begin() + kCodes, value); }

    Table t{nullptr};
};

TEST_F(Interpolation, PairsRoundHalvesToEven) {
    Anchor(10, 20);
    Anchor(14, 22);
    t.InterpolateMarked(0, 14, 0);
    EXPECT_EQ(std::vector<int>(t.Tab1.begin() + 10, t.Tab1.begin() + 15),
              (std::vector<int>{20, 20, 21, 22, 22}));
}

// 1 + 3 x (1/6 as a double) lies just below 1.5 in extended precision; in double precision it
// would round to exactly 1.5 and then to 2.
TEST_F(Interpolation, LineValuesAreEvaluatedInExtendedPrecision) {
    Anchor(0, 1);
    Anchor(6, 2);
    t.InterpolateMarked(0, 6, 0);
    EXPECT_EQ(t.Tab1[3], 1);
    EXPECT_EQ(t.Tab1[1], 1);
    EXPECT_EQ(t.Tab1[5], 2);
}

TEST_F(Interpolation, SingleAnchorLineThroughZero) {
    Anchor(100, 50);
    t.InterpolateMarked(1, 100, 0);
    EXPECT_EQ(t.Tab1[0], 0);
    EXPECT_EQ(t.Tab1[1], 0);  // 0.5
    EXPECT_EQ(t.Tab1[3], 2);  // 1.5
    EXPECT_EQ(t.Tab1[100], 50);
    EXPECT_EQ(t.Tab1[255], 128);  // 127.5
}

TEST_F(Interpolation, SingleAnchorFallingLineThroughTopLeft) {
    Anchor(100, 50);
    t.InterpolateMarked(1, 100, 1);
    EXPECT_EQ(t.Tab1[0], 255);
    EXPECT_EQ(t.Tab1[124], 1);
    for (int i = 125; i < kCodes; ++i) ASSERT_EQ(t.Tab1[i], 0) << i;
}

TEST_F(Interpolation, SingleAnchorLineStartsAtTheLearnedBegin) {
    Fill(7);
    t.LearnedBegin = 40;
    Anchor(100, 50);
    t.InterpolateMarked(1, 100, 0);
    EXPECT_EQ(t.Tab1[39], 7);
    EXPECT_EQ(t.Tab1[40], 20);
}

TEST_F(Interpolation, SingleAnchorWithoutExtrapolationOnlyFollowsLearnedValues) {
    Fill(9);
    Anchor(100, 50);
    t.Trained[5] = 7;
    t.InterpolateMarked(0, 100, 0);
    EXPECT_EQ(t.Tab1[99], 9);
    EXPECT_EQ(t.Tab1[101], 9);
    EXPECT_EQ(t.Trained[5], 9);
}

// A single anchor at code 0 gives no line; the cells are still interpolated.
TEST_F(Interpolation, SingleAnchorAtZeroLeavesTheMainPartAndRunsTheRest) {
    Fill(9);
    Anchor(0, 40);
    t.Tab1Marks[kIatAt] = t.Tab1Marks[kIatAt + 2] = kMarked;
    t.Tab1[kIatAt + 2] = 10;
    for (int toyota : {0, 1}) {
        t.InterpolateMarked(1, 0, toyota);
        EXPECT_EQ(t.Tab1[0], 40);
        EXPECT_EQ(t.Tab1[1], 9);
        EXPECT_EQ(t.Tab1[255], 9);
        EXPECT_EQ(t.Tab1[kIatAt + 1], 5);
    }
}

// Index 0 (table 0, learned 0) is the only learned point: no line is drawn through it, and the
// steps after the main part still bring the cells and the compare table into line.
TEST_F(Interpolation, OneToOneTableWithNothingLearnedStaysAsItIs) {
    for (int i = 0; i < kCodes; ++i) t.Tab1[i] = i;
    Anchor(kIatAt, -30);
    Anchor(kIatAt + 4, 30);
    Anchor(kEctAt + 10, 10);
    Anchor(kEctAt + 12, 20);
    t.Tab2[10] = 0;
    t.Tab2[20] = 100;
    t.Tab2Marks[10] = t.Tab2Marks[20] = kMarked;
    std::vector<int> expected = t.Tab1;
    std::copy_n(std::vector<int>{-15, 0, 15}.begin(), 3, expected.begin() + kIatAt + 1);
    expected[kEctAt + 11] = 15;
    t.InterpolateLearned(1, 0, 0);
    EXPECT_EQ(t.Tab1, expected);
    EXPECT_EQ(t.Tab2[15], 50);
}

struct RunOnCase {
    int clicked;
    int learnedBegin;
    int at;
    int expected;
};

class RunOn : public Interpolation, public ::testing::WithParamInterface<RunOnCase> {};

// Anchors 100 (100) and 110 (120) on a table of 7s, with extrapolation.
TEST_P(RunOn, LinesRunOnOnlyTowardTheClickedEnd) {
    Fill(7);
    t.LearnedBegin = GetParam().learnedBegin;
    Anchor(100, 100);
    Anchor(110, 120);
    t.InterpolateMarked(1, GetParam().clicked, 0);
    EXPECT_EQ(t.Tab1[GetParam().at], GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RunOn,
    ::testing::Values(RunOnCase{109, 0, 111, 7},    // clicked below the last anchor
                      RunOnCase{110, 0, 111, 122},  // at it: up to 255
                      RunOnCase{200, 0, 170, 240}, RunOnCase{200, 0, 255, 255},
                      RunOnCase{100, 0, 99, 98},  // at the first anchor: down to the begin
                      RunOnCase{100, 0, 50, 0}, RunOnCase{100, 0, 0, 0}, RunOnCase{100, 60, 60, 20},
                      RunOnCase{100, 60, 59, 7},
                      RunOnCase{101, 0, 99, 7},    // clicked above the first anchor
                      RunOnCase{60, 60, 99, 7}));  // clicked at the learned begin

TEST_F(Interpolation, NoRunOnAboveAnAnchorAt255) {
    Anchor(200, 100);
    Anchor(255, 210);
    t.InterpolateMarked(1, 255, 0);
    EXPECT_EQ(t.Tab1[254], 208);
    EXPECT_EQ(t.Tab1[255], 210);
}

TEST_F(Interpolation, AnchorsBelowTheLearnedBeginAreIgnored) {
    Fill(7);
    t.LearnedBegin = 50;
    Anchor(10, 0);
    Anchor(60, 100);
    Anchor(70, 120);
    t.InterpolateMarked(0, 70, 0);
    EXPECT_EQ(t.Tab1[30], 7);
    EXPECT_EQ(t.Tab1[65], 110);
}

struct OutsideBeginCase {
    int learnedBegin;
    int at;
    int expected;
};

class LearnedBeginOutside : public Interpolation,
                            public ::testing::WithParamInterface<OutsideBeginCase> {};

// One anchor at 100 (value 50) on a table of 7s, extrapolated, as a marked and as a learned
// point: a learned start below the table acts as 0; one above it leaves every anchor below it.
TEST_P(LearnedBeginOutside, ActsAtTheEdgeOfTheTable) {
    for (bool learned : {false, true}) {
        Fill(7);
        t.LearnedBegin = GetParam().learnedBegin;
        Anchor(100, 50);
        t.Trained[100] = 50;
        if (learned)
            t.InterpolateLearned(1, 100, 0);
        else
            t.InterpolateMarked(1, 100, 0);
        EXPECT_EQ(t.Tab1[GetParam().at], GetParam().expected) << learned;
        EXPECT_EQ(t.Tab1[kParamsAt], 0) << learned;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Begins, LearnedBeginOutside,
    ::testing::Values(OutsideBeginCase{-7, 0, 0}, OutsideBeginCase{-7, 3, 2},
                      OutsideBeginCase{-7, 255, 128}, OutsideBeginCase{INT_MIN, 1, 0},
                      OutsideBeginCase{400, 0, 7}, OutsideBeginCase{400, 99, 7},
                      OutsideBeginCase{400, 255, 7}, OutsideBeginCase{INT_MAX, 254, 7}));

TEST_F(Interpolation, LearnedPointsAreTheAnchorsOfTheLearnedLines) {
    Fill(100);
    t.Tab1[20] = t.Trained[20] = 60;
    t.Tab1[40] = t.Trained[40] = 100;
    t.Tab1[30] = 5;
    t.InterpolateLearned(0, 40, 0);
    EXPECT_EQ(t.Tab1[30], 80);
    EXPECT_EQ(t.Tab1[10], 100);  // below the first learned point, nothing moves
}

TEST_F(Interpolation, CorrectionCellsFollowTheirMarksWithoutLimits) {
    t.Tab1[kIatAt] = -30;
    t.Tab1[kIatAt + 4] = 30;
    t.Tab1[kIatAt + 5] = 3;
    t.Tab1Marks[kIatAt] = t.Tab1Marks[kIatAt + 4] = kMarked;
    t.Tab1[kEctAt + 10] = 2;
    t.Tab1[kEctAt + 12] = 5;
    t.Tab1Marks[kEctAt + 10] = t.Tab1Marks[kEctAt + 12] = kMarked;
    t.LearnedBegin = 200;  // does not apply to the cells
    t.InterpolateMarked(0, 0, 0);
    EXPECT_EQ(std::vector<int>(t.Tab1.begin() + kIatAt, t.Tab1.begin() + kIatAt + 6),
              (std::vector<int>{-30, -15, 0, 15, 30, 3}));
    EXPECT_EQ(t.Tab1[kEctAt + 11], 4);  // 3.5
}

TEST_F(Interpolation, SecondTableFollowsItsOwnMarksEverywhere) {
    t.LearnedBegin = 50;
    t.Tab2[10] = 0;
    t.Tab2[20] = 100;
    t.Tab2[30] = 77;
    t.Tab2Marks[10] = t.Tab2Marks[20] = kMarked;
    t.Tab2[kEctAt] = 10;
    t.Tab2[kEctAt + 2] = 20;
    t.Tab2Marks[kEctAt] = t.Tab2Marks[kEctAt + 2] = kMarked;
    t.InterpolateLearned(1, 20, 0);
    EXPECT_EQ(t.Tab2[15], 50);
    EXPECT_EQ(t.Tab2[30], 77);  // no running on in the second table
    EXPECT_EQ(t.Tab2[kEctAt + 1], 15);
}

TEST_F(Interpolation, MarkedLearnedStretchesBecomeLearnedOrUnlearned) {
    Fill(100);
    for (int i = 0; i < kCodes; ++i) t.Tab1[i] = i + 1;
    t.TrainedMarks[20] = t.TrainedMarks[40] = kMarked;
    t.Trained[20] = t.Tab1[20];
    t.Trained[40] = t.Tab1[40];
    t.InterpolateMarked(0, 0, 0);
    for (int i = 20; i <= 40; ++i) ASSERT_EQ(t.Trained[i], t.Tab1[i]) << i;
    EXPECT_EQ(t.Trained[41], 0);

    t.Trained[20] = t.Trained[40] = 0;
    t.InterpolateMarked(0, 0, 0);
    for (int i = 20; i <= 40; ++i) ASSERT_EQ(t.Trained[i], 0) << i;

    t.Trained[20] = t.Tab1[20];  // one end learned: nothing changes
    t.Trained[30] = t.Tab1[30];
    t.InterpolateMarked(0, 0, 0);
    EXPECT_EQ(t.Trained[30], t.Tab1[30]);
    EXPECT_EQ(t.Trained[25], 0);
}

}  // namespace
