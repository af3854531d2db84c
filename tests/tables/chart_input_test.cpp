// The charts' model side: plot geometry, the hit test, and what presses, drags and double clicks
// on the table and dashboard charts do to the table.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "TableTestSupport.h"
#include "TestSupport.h"
#include "link/Rxtx.h"

namespace {

// 100 pixels per unit on both axes: bottom 0..300 over x 0..30000, left -30..300 over
// y 33000..0, so that fractions of a code can be pressed.
ChartFrame FineFrame() {
    // The axis limits are left as the frame has them; the cursor test sets them for a zoom. The
    // 33000 pixels of height carry 330 units, so value 0 lies at y 30000 and the 30 units below it
    // hold negative corrections.
    ChartFrame f;
    f.Left = 0;
    f.Right = 30000;
    f.Top = 0;
    f.Bottom = 33000;
    return f;
}
// Plot x of a code: 9.5 gives pixel 950. Fractions of a pixel are cut off.
int Px(double value) {
    return static_cast<int>(value * 100);
}
// Plot y of a value. Pixels grow downwards, so a larger value gives a smaller y: 100 gives 20000,
// -30 gives 33000, the lower edge.
int Py(double value) {
    return static_cast<int>(30000 - value * 100);
}

// Keeps the hints in the order they came, so that a test can read the last one, and counts the
// unbind calls a table makes on its view.
class HintRecordingView : public RecordingView {
public:
    void ShowHint(const QString& text) override { Hints.append(text); }
    void Unbind() override { ++Unbinds; }
    QStringList Hints;
    int Unbinds = 0;
};

// One press at x on the axis, and the code the hit test must settle on.
struct CodeCase {
    SeriesRole role;
    double x;
    int code;
    int pointValue;  // of the hit point, Tab1 being 100 + i and the cells -(k % 30)
};

class HitCodes : public ::testing::TestWithParam<CodeCase> {};

// Tab1 rises by one per code until it stays at 255 from code 155 on, so the value found also tells
// which point was hit. The press is at value 0, hence Dy is 100 times the point's value: 11000 for
// 110, and -300 for -3.
TEST_P(HitCodes, TakeTheNearestPointByTheMidpointRule) {
    BoundTable b;
    for (int i = 0; i < kCodes; ++i) b.table.Tab1[i] = std::min(255, 100 + i);
    for (int k = 0; k < kCells; ++k) b.table.Tab1[kIatAt + k] = -(k % 30);
    const CodeCase& c = GetParam();
    const TableHit h = b.table.HitTest(FineFrame(), c.role, Px(c.x), Py(0));
    EXPECT_EQ(h.Code, c.code);
    EXPECT_EQ(h.PointCode, c.code);
    EXPECT_EQ(h.PointValue, c.pointValue);
    EXPECT_EQ(h.Dy, Py(0) - Py(c.pointValue));
}

// Table points lie one code apart, so the choice changes at 9.5. Correction points lie four apart,
// so it changes at 2: 1.99 stays at code 0 and 2 goes to code 4, which is cell 1 with value -1.
INSTANTIATE_TEST_SUITE_P(
    Points, HitCodes,
    ::testing::Values(CodeCase{SeriesRole::Tab1, 9.5, 10, 110},
                      CodeCase{SeriesRole::Tab1, 9.49, 9, 109},
                      CodeCase{SeriesRole::Tab1, 0, 0, 100},
                      CodeCase{SeriesRole::Tab1, 280, 255, 255},    // limited to 255
                      CodeCase{SeriesRole::IatCorr, 253, 255, -3},  // cell 63
                      CodeCase{SeriesRole::IatCorr, 2, 4, -1},      // half-way goes up
                      CodeCase{SeriesRole::IatCorr, 1.99, 0, 0}));

// 10000 in Dx and Dy means that no point was measured. Each press here falls exactly where a
// filled Tab1 point lies, so a role measured by mistake would not keep the 10000.
TEST(HitTest, MeasuresOnlyTheFirstBlocksTableAndCorrections) {
    BoundTable b;
    b.Fill(50);
    const ChartFrame f = FineFrame();
    for (SeriesRole role : {SeriesRole::Trained, SeriesRole::Tab2, SeriesRole::IatCorr2,
                            SeriesRole::EctCorr2, SeriesRole::MaxMaf}) {
        const TableHit h = b.table.HitTest(f, role, Px(20), Py(50));
        EXPECT_EQ(h.Dx, 10000);
        EXPECT_EQ(h.Dy, 10000);
        EXPECT_EQ(h.PointValue, 0);
    }
    // Distances are press minus point, in pixels: 7 to the right is 7, and 3 above is -3.
    const TableHit h = b.table.HitTest(f, SeriesRole::Tab1, Px(20) + 7, Py(50) - 3);
    EXPECT_EQ(h.Dx, 7);
    EXPECT_EQ(h.Dy, -3);
    EXPECT_EQ(h.PointValue, 50);
}

// Each press is one pixel beyond one edge while its other coordinate is well inside, so every edge
// is tried by itself.
TEST(HitTest, OutsideThePlotNothingIsMeasured) {
    BoundTable b;
    const ChartFrame f = FineFrame();
    const int inX = Px(100), inY = Py(100);
    for (auto [x, y] : {std::pair{-1, inY}, {30001, inY}, {inX, -1}, {inX, 33001}}) {
        const TableHit h = b.table.HitTest(f, SeriesRole::Tab1, x, y);
        EXPECT_EQ(h.Dx, 10000) << x << "," << y;
        EXPECT_EQ(h.Dy, 10000) << x << "," << y;
    }
    EXPECT_NE(b.table.HitTest(f, SeriesRole::Tab1, 30000, 0).Dx, 10000);  // the edges count
}

// On the full axes 100.5 goes down to 100 and 101.5 up to 102, each to the even neighbour. Zoomed,
// 30 codes span 30000 pixels, so x 15000 is code 115; y 16500 is half the height, the middle of
// 50..80, so 65.
TEST(HitTest, CursorValueRoundsHalfToEvenAndFollowsTheZoom) {
    BoundTable b;
    ChartFrame f = FineFrame();
    EXPECT_EQ(b.table.HitTest(f, SeriesRole::Tab1, 0, Py(100.5)).CursorValue, 100);
    EXPECT_EQ(b.table.HitTest(f, SeriesRole::Tab1, 0, Py(101.5)).CursorValue, 102);
    EXPECT_EQ(b.table.HitTest(f, SeriesRole::Tab1, 0, Py(-30)).CursorValue, -30);
    f.BottomMin = 100;  // zoomed to 100..130 x 50..80 on the same pixels
    f.BottomMax = 130;
    f.LeftMin = 50;
    f.LeftMax = 80;
    const TableHit h = b.table.HitTest(f, SeriesRole::Tab1, 15000, 16500);
    EXPECT_EQ(h.Code, 115);
    EXPECT_EQ(h.CursorValue, 65);
}

// With nothing learned, the places just outside the table, -1 and 256, stand in as the ends: 127
// is 128 codes from -1 and 129 from 256, and at 128 it is the other way round. Between learned 10
// and 20, code 15 is equally far from both and the lower one wins.
TEST(HitTest, LearnedCodeIsTheNearestLearnedPoint) {
    BoundTable b;
    b.Fill(100);
    const ChartFrame f = FineFrame();
    EXPECT_EQ(b.table.HitTest(f, SeriesRole::Tab1, Px(127), Py(0)).LearnedCode, -1);
    EXPECT_EQ(b.table.HitTest(f, SeriesRole::Tab1, Px(128), Py(0)).LearnedCode, 256);
    b.Learn({10, 20});
    EXPECT_EQ(b.table.HitTest(f, SeriesRole::Tab1, Px(15), Py(0)).LearnedCode, 10);
    EXPECT_EQ(b.table.HitTest(f, SeriesRole::Tab1, Px(16), Py(0)).LearnedCode, 20);
    EXPECT_EQ(b.table.HitTest(f, SeriesRole::Tab1, Px(20), Py(0)).LearnedCode, 20);
}

// Both blocks' corrections share the IAT or ECT labels; the other roles tested read as MAF and
// OUT. The code and value are printed as given.
TEST(HintText, NamesTheSeriesByRole) {
    EXPECT_EQ(HintText(SeriesRole::IatCorr, 40, -3), "IAT=40  IATCorr=-3");
    EXPECT_EQ(HintText(SeriesRole::EctCorr2, 8, 12), "ECT=8  ECTCorr=12");
    EXPECT_EQ(HintText(SeriesRole::Tab1, 100, 120), "MAF=100  OUT=120");
    EXPECT_EQ(HintText(SeriesRole::Trained, 1, 2), "MAF=1  OUT=2");
    EXPECT_EQ(HintText(SeriesRole::MaxMaf, 3, 255), "MAF=3  OUT=255");
}

// A table bound to a recording view, with all output codes at 100, so that a press near value 100
// is near a point at any code.
class ChartEditing : public ::testing::Test {
protected:
    ChartEditing() {
        table.InitChart(&view, true);
        std::fill(table.Tab1.begin(), table.Tab1.begin() + kCodes, 100);
    }
    // Declared before the table so that it is destroyed after it: the table's destructor still
    // calls Unbind on its view.
    HintRecordingView view;
    Table table{nullptr};
    ChartFrame f = FineFrame();
};

// ChartPress returns whether a zoom may start. The press is 40 pixels beside the column, yet only
// the vertical distance decides: 4 pixels grab the point, 5 do not. The height of the press is
// kept in either case.
TEST_F(ChartEditing, PressGrabsWithinFourPixelsAndAltForbidsTheZoom) {
    for (int dy : {-5, -4, 0, 4, 5}) {
        const bool zoom = table.ChartPress(f, Px(30) + 40, Py(100) + dy, false);
        const bool grab = dy > -5 && dy < 5;
        EXPECT_EQ(table.Dragging, grab) << dy;
        EXPECT_EQ(zoom, !grab) << dy;
        EXPECT_EQ(table.MouseDownY, Py(100) + dy);
    }
    // Value 250 is far from the point at 100, so without Alt this press would start a zoom; with
    // it, there is neither zoom nor drag.
    EXPECT_FALSE(table.ChartPress(f, Px(30), Py(250), true));
    EXPECT_FALSE(table.Dragging);
}

// The column comes from the press and only the height from the drag, so moving to x 90 still edits
// code 30. Values are rounded and limited to 0..255: 180.4 gives 180, 290 gives 255, -20 gives 0.
TEST_F(ChartEditing, DragEditsThePressedColumnWithinRangeAndIgnoresOutside) {
    table.ChartPress(f, Px(30), Py(100), false);
    // Taken after the press, so that only the drags count: the three inside the plot add one entry
    // each, the one below it adds none.
    const int entries = table.HistoryCount;
    table.ChartDragTo(f, Px(90), Py(180.4), {});
    EXPECT_EQ(table.Tab1[30], 180);
    EXPECT_EQ(table.Tab1[90], 100);
    table.ChartDragTo(f, Px(30), Py(290), {});
    EXPECT_EQ(table.Tab1[30], 255);
    table.ChartDragTo(f, Px(30), Py(-20), {});
    EXPECT_EQ(table.Tab1[30], 0);
    table.ChartDragTo(f, Px(30), 33001, {});  // below the plot
    EXPECT_EQ(table.Tab1[30], 0);
    EXPECT_EQ(table.HistoryCount, entries + 3);
    EXPECT_EQ(view.Hints.back(), "MAF=30  OUT=0");
}

// A drag edits the cell of the code divided by four, rounded down, so codes 0 and 3 both write
// cell 0. The grab goes by the nearest point instead: at code 3 that is cell 1, still 0, although
// cell 0 already holds -28.
TEST_F(ChartEditing, CorrectionCellsTakeTheirCodesFourAtATime) {
    table.SetActiveSeries(SeriesRole::IatCorr);
    for (int code : {0, 3}) {
        table.ChartPress(f, Px(code), Py(0), false);
        ASSERT_TRUE(table.Dragging);
        table.ChartDragTo(f, Px(code), Py(-28 + code), {});
        EXPECT_EQ(table.Tab1[kIatAt], -28 + code);
    }
    EXPECT_EQ(table.Tab1[kIatAt + 1], 0);
    // Code 255 belongs to cell 63. The value 200 is limited to 30, and the hint names the cell's
    // first code, 63 * 4 = 252.
    table.ChartPress(f, Px(255), Py(0), false);
    table.ChartDragTo(f, Px(255), Py(200), {});
    EXPECT_EQ(table.Tab1[kIatAt + 63], 30);
    EXPECT_EQ(view.Hints.back(), "IAT=252  IATCorr=30");
}

// The double click is given no position and uses the one kept by the last press: 70.6 rounds to
// code 71, which takes value 33. After a press left of the plot it changes nothing and adds no
// history entry.
TEST_F(ChartEditing, DoubleClickSetsThePointOfTheFirstPressOnlyInsideThePlot) {
    table.ChartPress(f, Px(70.6), Py(33), false);
    table.ChartDoubleClick(f, {});
    EXPECT_EQ(table.Tab1[71], 33);
    const int entries = table.HistoryCount;
    table.ChartPress(f, -3, Py(33), false);
    table.ChartDoubleClick(f, {});
    EXPECT_EQ(table.HistoryCount, entries);
}

// The table is destroyed by hand while its view still lives, so that the call can be counted.
TEST_F(ChartEditing, ATableGoingAwayUnbindsItsView) {
    auto gone = std::make_unique<Table>(nullptr);
    HintRecordingView other;
    gone->InitChart(&other, true);
    gone.reset();
    EXPECT_EQ(other.Unbinds, 1);
}

// A table filled with 100 whose dashboard picks go over a broadcaster to a recorder.
class DashboardInput : public ::testing::Test {
protected:
    DashboardInput() {
        bus.Subscribe(&picks);
        b.table.Bus = &bus;
        b.Fill(100);
    }
    Table& t = b.table;
    // Members are destroyed in reverse order: the table goes first, then the bus it points to,
    // then the recorder subscribed to that bus.
    PickRecorder picks;
    TVorkaBroadcaster bus;
    BoundTable b;
    ChartFrame f = FineFrame();
};

// A press dy pixels off value 100, the one learned code if there is one, and the expected pick and
// grab.
struct PickCase {
    double code;
    int dy;
    int learned;  // -1: none
    int index;
    bool grab;
};

class DashboardPick : public DashboardInput, public ::testing::WithParamInterface<PickCase> {};

// The pick carries the learned point when one is near enough, otherwise the rounded code of the
// press. The vertical distance alone decides between drag and zoom.
TEST_P(DashboardPick, SendsTheNearLearnedPointOrThePressedCode) {
    const PickCase& c = GetParam();
    if (c.learned >= 0) b.Learn({c.learned});
    const bool zoom = t.DashboardPress(f, Px(c.code), Py(100) + c.dy);
    EXPECT_EQ(t.Dragging, c.grab);
    EXPECT_EQ(zoom, !c.grab);
    ASSERT_EQ(picks.Picks.size(), 1u);
    EXPECT_EQ(picks.Picks[0].Index, c.index);
    EXPECT_EQ(picks.Picks[0].Cleared, 0);
    EXPECT_EQ(picks.Picks[0].Dy, c.dy);
}

// Learned points 7 and 9 codes away are picked, one 12 away is not. 14 pixels still grab and 15 do
// not, a wider reach than on the table chart. 254.6 rounds to 255.
INSTANTIATE_TEST_SUITE_P(Presses, DashboardPick,
                         ::testing::Values(PickCase{100, -10, 107, 107, true},
                                           PickCase{100, 14, 91, 91, true},
                                           PickCase{100, -15, 112, 100, false},
                                           PickCase{100, 20, -1, 100, false},
                                           PickCase{254.6, 0, -1, 255, true}));

// The press still allows a zoom, but sends nothing over the bus.
TEST_F(DashboardInput, APressOutsideThePlotPicksNothing) {
    EXPECT_TRUE(t.DashboardPress(f, -5, Py(100)));
    EXPECT_FALSE(t.Dragging);
    EXPECT_TRUE(picks.Picks.empty());
}

// The cursor is kept in codes and values, not pixels. Within reach of a learned point it jumps
// onto it; a zoom, a pan or leaving the plot puts it at 0,0.
TEST_F(DashboardInput, CursorFollowsSnapsAndParks) {
    b.Learn({50});
    t.DashboardMove(f, Px(80), Py(200), false, false, {});
    EXPECT_EQ(std::pair(t.CursorX, t.CursorY), std::pair(80, 200));
    t.DashboardMove(f, Px(58), Py(100) - 14, false, false, {});  // learned 50 is 8 codes away
    EXPECT_EQ(std::pair(t.CursorX, t.CursorY), std::pair(50, 100));
    t.DashboardMove(f, Px(60), Py(100) - 14, false, false, {});  // 10 codes: no snap
    EXPECT_EQ(std::pair(t.CursorX, t.CursorY), std::pair(60, 100));
    const int redraws = b.view.DashboardRedraws;
    t.DashboardMove(f, Px(70), Py(150), false, true, {});  // zooming or panning
    EXPECT_EQ(std::pair(t.CursorX, t.CursorY), std::pair(0, 0));
    EXPECT_EQ(b.view.DashboardRedraws, redraws);
    // Brings the cursor back from 0,0, so that leaving the plot has something to reset. These two
    // moves are the two redraws counted; the zooming move asked for none.
    t.DashboardMove(f, Px(70), Py(150), false, false, {});
    t.DashboardMove(f, Px(70), 33100, false, false, {});  // below the plot
    EXPECT_EQ(std::pair(t.CursorX, t.CursorY), std::pair(0, 0));
    EXPECT_EQ(b.view.DashboardRedraws, redraws + 2);
}

// Code 100 rises to 160 while learned 40 and 160 stay at 100, so the lines between them drop one
// unit per code: 130 at codes 70 and 130, and 157 at 103.
TEST_F(DashboardInput, ALeftDragMovesTheLearnedPointOfThePressedColumn) {
    b.Learn({40, 100, 160});
    t.DashboardPress(f, Px(100), Py(100));
    ASSERT_TRUE(t.Dragging);
    t.DashboardMove(f, Px(103), Py(160), true, false, {});  // sideways: the column stays
    EXPECT_EQ(t.Tab1[100], 160);
    EXPECT_TRUE(t.IsLearned(100));
    EXPECT_EQ(t.Tab1[70], 130);  // learned points joined by lines
    EXPECT_EQ(t.Tab1[130], 130);
    EXPECT_EQ(t.Tab1[103], 157);
    EXPECT_EQ(t.MouseDownX, Px(100));
}

// The dashboard draws the output codes; its drag leaves the correction cells alone whatever
// series the table chart has active.
TEST_F(DashboardInput, ADragEditsTheTableWhateverSeriesTheTableChartEdits) {
    b.Learn({100});
    t.SetActiveSeries(SeriesRole::IatCorr);
    // Cell 25 covers codes 100 to 103, so an edit that followed the active series would change it.
    t.Tab1[kIatAt + 25] = 4;
    t.DashboardPress(f, Px(100), Py(100));
    t.DashboardMove(f, Px(100), Py(140), true, false, {});
    EXPECT_EQ(t.Tab1[100], 140);
    EXPECT_EQ(t.Tab1[kIatAt + 25], 4);
    EXPECT_EQ(t.GetActiveSeries(), SeriesRole::IatCorr);
}

// The learned start covers codes 0 to 30. Dragging its last code from 100 to 120 lifts the codes
// before it as well, and they stay learned.
TEST_F(DashboardInput, DraggingTheLearnedStartMovesTheWholeStart) {
    t.SetBeginAsLearned(30, 0, false);
    t.DashboardPress(f, Px(30), Py(100));
    t.DashboardMove(f, Px(30), Py(120), true, false, {});
    EXPECT_EQ(t.LearnedBegin, 30);
    for (int i : {0, 15, 30}) {
        EXPECT_EQ(t.Tab1[i], 120) << i;
        EXPECT_TRUE(t.IsLearned(i)) << i;
    }
}

// The drag writes the learned code, not the pressed one: pressed at 106, it changes 108. Its reach
// is shorter than that of a pick, which still takes a learned point 9 codes away.
TEST_F(DashboardInput, NoDragWithoutAGrabOrFarFromTheLearnedPoint) {
    b.Learn({100});
    t.DashboardPress(f, Px(100), Py(150));  // 50 units above: no grab
    t.DashboardMove(f, Px(100), Py(170), true, false, {});
    EXPECT_EQ(t.Tab1[100], 100);
    b.Learn({108});
    t.DashboardPress(f, Px(106), Py(100));  // grabbed, but the nearest learned point is 2 away
    t.DashboardMove(f, Px(106), Py(170), true, false, {});
    EXPECT_EQ(t.Tab1[108], 170);
    t.DashboardPress(f, Px(114), Py(100));  // learned 108 is 6 codes away: no edit
    t.DashboardMove(f, Px(114), Py(30), true, false, {});
    EXPECT_EQ(t.Tab1[108], 170);
}

// The release compares its height with that of the last press, which stays valid over all three
// releases. Only the last one, 20 units higher and no zoom, sends the table: the letter t and then
// the whole block.
TEST_F(DashboardInput, ReleaseUploadsOnlyAVerticalDragOffTheZoom) {
    PtyPair pty;
    TRXTX link(nullptr);
    link.SetComPort(QString::fromStdString(pty.Path()));
    ASSERT_EQ(link.Opened, 1);
    t.Link = &link;
    t.DashboardPress(f, Px(10), Py(100));
    t.DashboardRelease(Py(100), false);
    EXPECT_TRUE(pty.Receive(100).empty());
    t.DashboardRelease(Py(120), true);  // a zoom gesture
    EXPECT_TRUE(pty.Receive(100).empty());
    t.DashboardRelease(Py(120), false);
    const std::vector<uint8_t> sent = pty.Receive();
    ASSERT_EQ(sent.size(), 1u + kTableSize);
    EXPECT_EQ(sent[0], 't');
    // The link is local and is gone before the fixture's table, which must not keep a pointer to
    // it.
    t.Link = nullptr;
}

// The press sends the first pick and each double click one more, with Cleared telling whether the
// point was removed. The second double click has no press of its own and acts on code 60 again.
// The press outside and its double click add nothing, so three picks remain.
TEST_F(DashboardInput, DoubleClickTogglesTheFirstPressesPoint) {
    const int entries = t.HistoryCount;
    t.DashboardPress(f, Px(60.4), Py(180));
    t.DashboardDoubleClick(f);
    EXPECT_TRUE(t.IsLearned(60));
    ASSERT_EQ(picks.Picks.size(), 2u);
    EXPECT_EQ(picks.Picks[1].Index, 60);
    EXPECT_EQ(picks.Picks[1].Cleared, 0);
    t.DashboardDoubleClick(f);
    EXPECT_FALSE(t.IsLearned(60));
    EXPECT_EQ(picks.Picks.back().Cleared, 1);
    EXPECT_EQ(t.HistoryCount, entries);
    t.DashboardPress(f, Px(60), 33100);  // outside
    t.DashboardDoubleClick(f);
    EXPECT_EQ(picks.Picks.size(), 3u);
}

// Code 50 is learned at its value of 160, between 20 and 80 at 100. Codes 35 and 65 lie half-way
// along the new lines, hence 130.
TEST_F(DashboardInput, DoubleClickJoinsTheNewLearnedPointToItsNeighbours) {
    t.InterpolateEnds = 0;
    b.Learn({20, 80});
    t.Tab1[50] = 160;
    t.DashboardPress(f, Px(50), Py(160));
    t.DashboardDoubleClick(f);
    EXPECT_TRUE(t.IsLearned(50));
    EXPECT_EQ(t.Tab1[35], 130);
    EXPECT_EQ(t.Tab1[65], 130);
}

}  // namespace
