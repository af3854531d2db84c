// Learned points, the correction window and its corrections.
#include <gtest/gtest.h>

#include <climits>

#include "TableTestSupport.h"
#include "TestSupport.h"
#include "link/Errors.h"

namespace {

// Exercises the learned points of a table and the corrections that move them. Every test gets its
// own table, flat at 100, prepares points in Tab1 and in Trained, which records the learned state
// apart from the table value, then calls the table and compares both. Corrections shift a window
// of codes, or only its middle, and the mode decides what becomes learned; lines then join a
// changed point to its learned neighbours. The parameterised suites derive from this fixture and
// share its setup. Undo entries and redraws are checked as differences from a count taken
// beforehand, and the last tests cover the serial link.
class Learned : public ::testing::Test {
protected:
    Learned() { b.Fill(100); }
    BoundTable b;
    // Must stay declared after b: members are initialised in declaration order, and this reference
    // binds to a part of b.
    Table& t = b.table;
};

struct FindCase {
    int from;
    int up;
    // When set, the result may lie behind from: searching up from 100 gives 98, and down from 118
    // gives 120. When 0, a learned start is passed over, so 120 upward gives 200.
    int skip;
    int expected;
};

class FindLearned : public Learned, public ::testing::WithParamInterface<FindCase> {};

// Points 0, 98, 120 and 200 learned.
TEST_P(FindLearned, FindsTheNearestLearnedPointInOneDirection) {
    b.Learn({0, 98, 120, 200});
    EXPECT_EQ(t.FindLearnedPoint(GetParam().from, GetParam().up, GetParam().skip),
              GetParam().expected);
}

// With nothing learned above the start, an upward search ends at 255, learned or not. Starts
// outside the codes still work: -50 upward gives 0 and not 98, so the start is not moved onto code
// 0 and then stepped past. The INT_MIN and INT_MAX cases require that stepping from the start does
// not overflow.
INSTANTIATE_TEST_SUITE_P(
    Directions, FindLearned,
    ::testing::Values(FindCase{100, 1, 1, 98}, FindCase{100, 1, 0, 120}, FindCase{201, 1, 0, 255},
                      FindCase{1, 1, 1, 0}, FindCase{255, 1, 0, 255}, FindCase{120, 1, 0, 200},
                      FindCase{118, 0, 1, 120}, FindCase{118, 0, 0, 98}, FindCase{97, 0, 0, 0},
                      FindCase{0, 0, 0, 0}, FindCase{254, 0, 1, 200}, FindCase{-50, 1, 0, 0},
                      FindCase{900, 0, 0, 200}, FindCase{INT_MAX, 0, 1, 200},
                      FindCase{INT_MIN, 1, 1, 0}, FindCase{INT_MAX, 1, 0, 255}));

TEST_F(Learned, AddCorrectionToEveryPointOfTheWindowLearnsThem) {
    for (CorrectionMode mode : {CorrectionMode::LearnWindow, CorrectionMode::LearnWindowIdle}) {
        // Both the values and the learned state are reset, so the second mode cannot pass on what
        // the first one left behind.
        b.Fill(100);
        std::fill(t.Trained.begin(), t.Trained.end(), 0);
        t.AddCorrection(+10, 10, 12, mode);
        EXPECT_EQ(b.Codes()[9], 100);
        for (int i = 10; i <= 12; ++i) {
            EXPECT_EQ(t.Tab1[i], 110) << static_cast<int>(mode);
            EXPECT_TRUE(t.IsLearned(i)) << static_cast<int>(mode);
        }
    }
}

TEST_F(Learned, AddCorrectionInModeTwoLeavesTheLearnedState) {
    t.AddCorrection(-10, 10, 12, CorrectionMode::KeepLearned);
    EXPECT_EQ(t.Tab1[11], 90);
    EXPECT_FALSE(t.IsLearned(11));
}

TEST_F(Learned, AddCorrectionInModeOneChangesTheMiddlePointAndUnlearnsItsNeighbours) {
    b.Learn({11, 13});
    t.AddCorrection(+5, 10, 13, CorrectionMode::LearnMiddle);  // 11.5 rounds to 12
    EXPECT_EQ(t.Tab1[12], 105);
    EXPECT_TRUE(t.IsLearned(12));
    EXPECT_EQ(t.Trained[11], 0);
    EXPECT_EQ(t.Trained[13], 0);
    EXPECT_EQ(t.Tab1[11], 100);

    // Halves go to the even code, which is why 11.5 went up to 12 while 10.5 goes down to 10.
    t.AddCorrection(+5, 10, 11, CorrectionMode::LearnMiddle);  // 10.5 rounds to 10
    EXPECT_EQ(t.Tab1[10], 105);
}

struct MiddleCase {
    int from;
    int to;
    int middle;
};

class MiddlePoint : public Learned, public ::testing::WithParamInterface<MiddleCase> {};

// Mode 1 changes only the window's middle point, also at the table's ends, for a reversed window
// and for a window outside the codes; it unlearns only the neighbours that the table has.
TEST_P(MiddlePoint, ModeOneChangesTheMiddlePointWithinTheTable) {
    const auto [from, to, m] = GetParam();
    // At the table's ends one of these two is the middle point itself: for m = 0 codes 0 and 1 are
    // learned, for m = 255 codes 254 and 255.
    b.Learn({std::max(m - 1, 0), std::min(m + 1, kMaxCode)});
    const std::vector<int> trained = t.Trained;
    std::vector<int> expected = t.Tab1;
    // One changed entry is enough because no learned point is left with codes between it and m, so
    // no line moves anything else. The comparison spans the whole of Tab1, including the entries
    // after the codes.
    expected[m] = 105;
    t.AddCorrection(+5, from, to, CorrectionMode::LearnMiddle);
    EXPECT_EQ(t.Tab1, expected);
    EXPECT_EQ(t.Trained[m], 105);
    // Both neighbours lose their learned value only when the middle lies inside the table. With
    // the middle at 0 or 255 the single neighbour keeps the value it had.
    const bool inner = m > 0 && m < kMaxCode;
    for (int n : {m - 1, m + 1}) {
        if (n >= 0 && n <= kMaxCode && n != m) {
            EXPECT_EQ(t.Trained[n], inner ? 0 : trained[n]) << n;
        }
    }
    EXPECT_EQ(t.Trained.size(), static_cast<size_t>(kCodes));
}

INSTANTIATE_TEST_SUITE_P(Windows, MiddlePoint,
                         ::testing::Values(MiddleCase{0, 0, 0}, MiddleCase{0, 1, 0},
                                           MiddleCase{255, 255, 255}, MiddleCase{254, 255, 254},
                                           MiddleCase{20, 10, 15}, MiddleCase{255, 0, 128},
                                           MiddleCase{-40, -20, 0}, MiddleCase{300, 400, 255},
                                           MiddleCase{400, 300, 255}));

// With learned points at 0 and 40, a middle-point correction at 20 is joined to both by lines.
TEST_F(Learned, AddCorrectionJoinsTheChangedPointToItsLearnedNeighbours) {
    b.Learn({0, 40});
    t.AddCorrection(+20, 20, 20, CorrectionMode::LearnMiddle);
    EXPECT_EQ(t.Tab1[10], 110);
    EXPECT_EQ(t.Tab1[30], 110);
    EXPECT_EQ(t.Tab1[50], 100);
}

TEST_F(Learned, AddCorrectionLimitsPointsAndAZeroPointStaysLearned) {
    b.Fill(250);
    // 250 + 10 is held at 255. In the second half 5 - 10 is held at 0, which is also what Trained
    // holds for an unlearned point, yet the code must still count as learned.
    t.AddCorrection(+10, 250, 255, CorrectionMode::LearnWindowIdle);
    EXPECT_EQ(t.Tab1[252], 255);
    EXPECT_TRUE(t.IsLearned(252));
    b.Fill(5);
    t.AddCorrection(-10, 0, 255, CorrectionMode::LearnWindow);
    EXPECT_EQ(t.Tab1[100], 0);
    EXPECT_TRUE(t.IsLearned(100));
}

TEST_F(Learned, AddCorrectionWithAnUnknownModeOrAnEmptyWindowChangesNothing) {
    const std::vector<int> before = t.Tab1;
    const int redraws = b.view.Redraws;
    t.AddCorrection(+10, 10, 20, static_cast<CorrectionMode>(7));
    // A reversed window is empty for this mode, whereas LearnMiddle still finds a middle in one.
    // Both calls redraw although no value changes.
    t.AddCorrection(+10, 20, 10, CorrectionMode::LearnWindow);
    EXPECT_EQ(t.Tab1, before);
    EXPECT_EQ(b.view.Redraws, redraws + 2);
}

TEST_F(Learned, AddCorrectionKeepsAWindowOutsideTheTableWithinIt) {
    t.AddCorrection(+10, -20, 3, CorrectionMode::LearnWindow);
    t.AddCorrection(+10, 250, 400, CorrectionMode::KeepLearned);
    // The middle, 600, is held at 255, which the call before had already raised to 110, hence 120
    // below.
    t.AddCorrection(+10, 500, 700, CorrectionMode::LearnMiddle);
    EXPECT_EQ(t.Tab1[0], 110);
    EXPECT_EQ(t.Tab1[255], 120);
    // Tab1 continues after the codes with other data, so a window that is not cut at 255 would
    // overwrite entries such as this one.
    EXPECT_EQ(t.Tab1[kParamsAt], 4);
}

TEST_F(Learned, ApplyCorrectionPushesAnUndoEntryFirst) {
    const int count = t.HistoryCount;
    t.ApplyCorrection(+10, 10, 12, CorrectionMode::LearnWindowIdle);
    EXPECT_EQ(t.HistoryCount, count + 1);
    // The entry at HistoryIndex holds the table from before the change, so code 11 is still 100
    // there while the live table has 110.
    EXPECT_EQ(t.History[t.HistoryIndex].Tab1[11], 100);
    EXPECT_EQ(t.Tab1[11], 110);
}

struct CellCase {
    int which;
    int live;
    int before;
    int correction;
    int entry;
    int after;
};

class IatEct : public Learned, public ::testing::WithParamInterface<CellCase> {};

TEST_P(IatEct, CorrectsTheCellOfTheLiveTemperatureWithinItsRange) {
    const CellCase& c = GetParam();
    // Both readings get the same value, so only the which argument decides whether an IAT or an
    // ECT cell changes.
    t.LiveIat = t.LiveEct = c.live;
    t.Tab1[c.entry] = c.before;
    const int count = t.HistoryCount;
    t.ApplyCorrectionToIatEct(c.correction, c.which);
    EXPECT_EQ(t.Tab1[c.entry], c.after);
    EXPECT_EQ(t.HistoryCount, count + 1);
}

// The cases fit one cell for every four counts of the reading: 3 falls in cell 0 and 255 in cell
// 63. Readings outside the range use the nearest cell, so 2000 stays in the last IAT cell instead
// of running into the ECT cells. Results are held within -30 to 30: 25 + 10 gives 30. Any nonzero
// which, such as 5, selects ECT.
INSTANTIATE_TEST_SUITE_P(
    Cells, IatEct,
    ::testing::Values(CellCase{0, 130, 25, +10, 296, 30}, CellCase{0, 130, -5, +10, 296, 5},
                      CellCase{0, 3, 0, -40, kIatAt, -30}, CellCase{1, 130, 7, -2, 360, 5},
                      CellCase{5, 255, 0, +1, kEctAt + 63, 1},
                      CellCase{0, 130, 0xFB, +1, 296, -4},  // low 8 bits read as signed
                      CellCase{0, 2000, 0, +3, kEctAt - 1, 3}, CellCase{1, -9, 0, +3, kEctAt, 3}));

TEST_F(Learned, SetBeginAsLearnedMakesTheStartOneFlatLearnedLevel) {
    t.Tab1[40] = 80;
    b.Learn({100});
    // Table and learned value are raised together so that 100 remains a learned point at its new
    // height.
    t.Tab1[100] = t.Trained[100] = 120;
    t.SetBeginAsLearned(40, 0, false);
    EXPECT_EQ(t.LearnedBegin, 40);
    for (int i = 0; i <= 40; ++i) {
        ASSERT_EQ(t.Tab1[i], 80);
        ASSERT_TRUE(t.IsLearned(i));
    }
    EXPECT_EQ(t.Tab1[70], 100);  // the line from (40, 80) to (100, 120)
}

TEST_F(Learned, SetBeginAsLearnedWithReanchorDrawsTheLineToTheEnd) {
    t.Tab1[40] = 79;
    // The second argument is added to the value at the new start: 79 + 1 = 80 for codes 0 to 40.
    // The line from (40, 80) to (255, 255) then gives 80.8 at 41, rounded to 81.
    t.SetBeginAsLearned(40, +1, true);
    EXPECT_EQ(t.Tab1[0], 80);
    EXPECT_EQ(t.Tab1[41], 81);
    EXPECT_EQ(t.Tab1[255], 255);
    EXPECT_EQ(t.Trained[41], 0);
    EXPECT_EQ(t.TrainedMarks, std::vector<int>(kCodes, 0));
    EXPECT_EQ(t.HistoryCount, 3);
}

// With the ends interpolated the learned start is the only learned point: the line through
// (0, 0) and it replaces the line to (255, 255).
TEST_F(Learned, SetBeginAsLearnedWithReanchorAndInterpolatedEnds) {
    t.InterpolateEnds = 1;
    t.Tab1[40] = 79;
    t.SetBeginAsLearned(40, +1, true);
    // The line through (0, 0) and (40, 80) has slope 2, so 41 gives 82 and 100 gives 200; at 200
    // it would reach 400 and is held at 255.
    EXPECT_EQ(t.Tab1[41], 82);
    EXPECT_EQ(t.Tab1[100], 200);
    EXPECT_EQ(t.Tab1[200], 255);
}

TEST_F(Learned, SetBeginAsLearnedWithReanchorOnAFallingTable) {
    t.Toyota = 1;
    t.Tab1[40] = 150;
    t.SetBeginAsLearned(40, 0, true);
    // With Toyota set the line runs from (40, 150) down to 0 at the last code instead of up to
    // 255.
    EXPECT_EQ(t.Tab1[255], 0);
    EXPECT_EQ(t.Tab1[0], 150);
    EXPECT_LT(t.Tab1[150], 150);
}

TEST_F(Learned, MarkLearnedAboveTheLearnedBeginOnly) {
    t.LearnedBegin = 30;
    const int count = t.HistoryCount;
    // The bound is strict: the learned start itself is refused, and 31 is the first code that can
    // be marked.
    t.MarkLearned(30);
    EXPECT_FALSE(t.IsLearned(30));
    EXPECT_EQ(t.Tab1Marks[30], 0);
    t.MarkLearned(31);
    EXPECT_TRUE(t.IsLearned(31));
    EXPECT_EQ(t.Tab1Marks[31], kMarked);
    EXPECT_EQ(t.HistoryCount, count + 2);
}

// Unmarking the last marked point interpolates with the clicked index past the table, so with
// interpolated ends the marked line runs on to 255.
TEST_F(Learned, UnmarkLearnedReinterpolatesTheMarkedPoints) {
    t.InterpolateEnds = 1;
    for (auto [i, v] : {std::pair{10, 20}, {20, 40}, {30, 90}}) {
        t.Tab1[i] = v;
        t.MarkLearned(i);
    }
    const int count = t.HistoryCount;
    t.UnmarkLearned(30);
    EXPECT_EQ(t.Tab1Marks[30], 0);
    // The marks left at (10, 20) and (20, 40) give a line of slope 2, which replaces the old 90
    // with 60. Unlike marking, unmarking adds no undo entry.
    EXPECT_EQ(t.Tab1[30], 60);
    EXPECT_EQ(t.Tab1[100], 200);
    EXPECT_EQ(t.HistoryCount, count);

    t.LearnedBegin = 20;
    // The learned start cannot be unmarked either, so its mark stays.
    t.UnmarkLearned(20);
    EXPECT_EQ(t.Tab1Marks[20], kMarked);
}

// Codes outside the table act at its nearest edge; nothing past the codes is touched.
TEST_F(Learned, LearnedPointOperationsKeepCodesWithinTheTable) {
    t.MarkLearned(999);
    EXPECT_EQ(t.Tab1Marks[255], kMarked);
    EXPECT_TRUE(t.IsLearned(255));
    t.UnmarkLearned(999);
    EXPECT_EQ(t.Tab1Marks[255], 0);
    EXPECT_EQ(t.Trained[255], 0);

    t.SetBeginAsLearned(-3, +1, false);
    EXPECT_EQ(t.LearnedBegin, 0);
    EXPECT_EQ(t.Tab1[0], 101);
    // The start is held at 0, so the flat stretch is code 0 alone and its neighbour does not move.
    EXPECT_EQ(t.Tab1[1], 100);

    t.Tab1[255] = 90;
    t.SetBeginAsLearned(900, 0, true);
    EXPECT_EQ(t.LearnedBegin, 255);
    // With the start held at 255 the flat level covers every code, and no code is left above it
    // for the line to the end.
    EXPECT_EQ(t.Tab1[0], 90);
    EXPECT_EQ(t.Tab1[kParamsAt], 4);
    EXPECT_EQ(t.Tab1Marks[kParamsAt], 0);
}

TEST_F(Learned, ClearLearnedClearsTheRangeAndPushesEvenWhenEmpty) {
    b.Learn({5, 6, 7});
    t.Tab1Marks[6] = t.TrainedMarks[6] = kMarked;
    // The range includes its first code and its end is held within the table; both kinds of marks
    // go together with the learned values.
    t.ClearLearned(6, 300);
    EXPECT_TRUE(t.IsLearned(5));
    EXPECT_FALSE(t.IsLearned(6));
    EXPECT_EQ(t.Tab1Marks[6], 0);
    EXPECT_EQ(t.TrainedMarks[6], 0);

    const int count = t.HistoryCount;
    const int redraws = b.view.Redraws;
    t.ClearLearned(9, 8);
    EXPECT_EQ(t.HistoryCount, count + 1);
    EXPECT_EQ(b.view.Redraws, redraws + 1);
}

TEST_F(Learned, SetCorrectionWithTheLinkClosedSendsNothingAndMovesTheWindow) {
    TRXTX link(nullptr);
    t.Link = &link;  // never opened
    const int dashboard = b.view.DashboardRedraws;
    t.SetCorrection(-5, 40, 60, 1);
    EXPECT_EQ(t.Correction, -5);
    EXPECT_EQ(t.MafBeg, 40);
    EXPECT_EQ(t.MafEnd, 60);
    EXPECT_EQ(b.view.DashboardRedraws, dashboard + 1);

    // A missing link is accepted just like a closed one: the window is still stored and the
    // dashboard redrawn.
    t.Link = nullptr;
    t.SetCorrection(3, 1, 2, 2);
    EXPECT_EQ(t.MafEnd, 2);
    EXPECT_EQ(b.view.DashboardRedraws, dashboard + 2);
}

// The port closed behind an open flag: the write's failure reaches the caller, the window and
// the correction are stored by then.
TEST_F(Learned, SetCorrectionOnAVanishedPortThrowsToTheCaller) {
    // Declared before link, so it is destroyed after it and the port's other end outlives the
    // link.
    PtyPair pty;
    TRXTX link(nullptr);
    link.SetComPort(QString::fromStdString(pty.Path()));
    // Closing the port object directly bypasses the link, which still takes itself to be open and
    // therefore attempts the write.
    link.ComPort->Close();
    t.Link = &link;
    EXPECT_THROW(t.SetCorrection(7, 10, 20, 1), EComPort);
    EXPECT_EQ(t.Correction, 7);
    EXPECT_EQ(t.MafEnd, 20);
}

}  // namespace
