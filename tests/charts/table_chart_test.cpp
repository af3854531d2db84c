// The table, compare and dashboard charts on real widgets: what they draw, and what presses,
// drags, double clicks and zoom gestures do to the table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "GuiSupport.h"
#include "TestSupport.h"
#include "charts/ChartHint.h"
#include "charts/ChartSupport.h"
#include "charts/DashboardChartView.h"
#include "charts/TableChartView.h"
#include "common/Modifiers.h"
#include "link/Rxtx.h"
#include "link/Vorkabroadcaster.h"

namespace {

// Created first in every fixture, so that the widgets find the application.
struct ChartApp {
    ChartApp() { EnsureGuiApplication(); }
};

void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

void SendMouse(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons held, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, QPointF(at), QPointF(to->mapToGlobal(at)), button, held, mods);
    QApplication::sendEvent(to, &e);
}

// Mouse gestures on a chart's viewport.
struct Mouse {
    QWidget* to;
    Qt::MouseButton button = Qt::LeftButton;
    Qt::KeyboardModifiers mods = Qt::NoModifier;  // the keys the events carry
    void Press(QPoint at) { SendMouse(to, QEvent::MouseButtonPress, at, button, button, mods); }
    void Move(QPoint at) { SendMouse(to, QEvent::MouseMove, at, Qt::NoButton, button, mods); }
    void Hover(QPoint at) {
        SendMouse(to, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, mods);
    }
    void Release(QPoint at) { SendMouse(to, QEvent::MouseButtonRelease, at, button, {}, mods); }
    void DoubleClick(QPoint at) {
        Press(at);
        Release(at);
        SendMouse(to, QEvent::MouseButtonDblClick, at, button, button, mods);
        Release(at);
    }
    void Drag(QPoint from, QPoint to) {
        Press(from);
        Move(to);
        Release(to);
    }
};

// Counts the bulk replaces each series of a chart receives while it lives.
struct ReplaceCounts {
    explicit ReplaceCounts(const QList<QAbstractSeries*>& series) : counts(series.size()) {
        for (qsizetype i = 0; i < series.size(); ++i)
            QObject::connect(static_cast<QXYSeries*>(series[i]), &QXYSeries::pointsReplaced, &guard,
                             [this, i] { ++counts[i]; });
    }
    std::vector<int> counts;
    QObject guard;
};

QColor PenColour(const QLineSeries* s) {
    return s->pen().color();
}

// A zoom rectangle between the values (50, 150) and (150, 250), drawn from each corner: every
// direction zooms onto it but up and to the left, which un-zooms.
struct DirectionCase {
    const char* name;
    bool fromRight;
    bool fromBottom;
    bool zooms;
};
const DirectionCase kDirections[] = {
    {"down-right", false, false, true},
    {"up-right", false, true, true},
    {"down-left", true, false, true},
    {"up-left", true, true, false},
};

// Each case starts from a chart zoomed onto 20..200 by 100..280.
void ExpectRectangleDirections(CodeChartView* area) {
    Mouse mouse{area->viewport()};
    for (const DirectionCase& c : kDirections) {
        area->ResetAxes();
        mouse.Drag(area->ValueToPixel(20, 280), area->ValueToPixel(200, 100));
        area->FinishZoom();
        ASSERT_NEAR(area->AxisX()->max(), 200, 1) << c.name;
        mouse.Drag(area->ValueToPixel(c.fromRight ? 150 : 50, c.fromBottom ? 150 : 250),
                   area->ValueToPixel(c.fromRight ? 50 : 150, c.fromBottom ? 250 : 150));
        area->FinishZoom();
        if (c.zooms) {
            EXPECT_NEAR(area->AxisX()->min(), 50, 1) << c.name;
            EXPECT_NEAR(area->AxisX()->max(), 150, 1) << c.name;
            EXPECT_NEAR(area->AxisY()->min(), 150, 1) << c.name;
            EXPECT_NEAR(area->AxisY()->max(), 250, 1) << c.name;
        } else {
            EXPECT_EQ(area->AxisX()->min(), 0) << c.name;
            EXPECT_EQ(area->AxisX()->max(), 300) << c.name;
            EXPECT_EQ(area->AxisY()->min(), -30) << c.name;
            EXPECT_EQ(area->AxisY()->max(), 300) << c.name;
        }
    }
}

// The working table on its table chart, with its parameter edit boxes.
class TableChartFixture : public ::testing::Test {
protected:
    TableChartFixture() {
        EnsureGuiApplication();
        keys.ClearSticky();
        std::array<QLineEdit*, 8> boxes{};
        for (size_t k = 0; k < boxes.size(); ++k) boxes[k] = edits[k] = new QLineEdit(&view);
        view.resize(900, 600);
        view.Bind(&table);
        view.SetParamEdits(boxes);
        table.InitChart(&view, true);
        view.show();
        Settle();
        mouse.to = area()->viewport();
    }
    ~TableChartFixture() override { keys.ClearSticky(); }
    TableChartArea* area() const { return view.ChartArea(); }
    QPoint At(double x, double y) const { return area()->ValueToPixel(x, y); }
    void FillTab1(int value) {
        std::fill(table.Tab1.begin(), table.Tab1.begin() + kCodes, value);
        table.Redraw();
    }

    ChartApp app;
    ModifierState& keys = ModifierState::Instance();  // the on-screen modifier buttons
    TVorkaBroadcaster bus;
    Table table{&bus};
    TableChartView view;
    std::array<QLineEdit*, 8> edits{};
    Mouse mouse{nullptr};
};

TEST_F(TableChartFixture, SetUpDrawsTheTableInItsColoursWithTab1Active) {
    table.Tab1[100] = 120;
    table.Tab1[kIatAt + 10] = -7;
    table.Trained[5] = 33;
    table.SetMaxMaf(200);
    EXPECT_TRUE(area()->SeriesButton(SeriesRole::Tab1)->isChecked());
    EXPECT_EQ(table.GetActiveSeries(), SeriesRole::Tab1);
    QLineSeries* tab1 = area()->Series(SeriesRole::Tab1);
    QLineSeries* iat = area()->Series(SeriesRole::IatCorr);
    ASSERT_EQ(tab1->count(), 256);
    EXPECT_EQ(tab1->at(100), QPointF(100, 120));
    ASSERT_EQ(iat->count(), 64);
    EXPECT_EQ(iat->at(10), QPointF(40, -7));
    EXPECT_EQ(area()->Series(SeriesRole::Trained)->at(5), QPointF(5, 33));
    const QLineSeries* line = area()->Series(SeriesRole::MaxMaf);
    ASSERT_EQ(line->count(), 2);
    EXPECT_EQ(line->at(0), QPointF(200, 0));
    EXPECT_EQ(line->at(1), QPointF(200, 255));
    EXPECT_EQ(PenColour(tab1), QColor(255, 0, 0));
    EXPECT_EQ(PenColour(iat), QColor(0, 0, 255));
    EXPECT_EQ(PenColour(area()->Series(SeriesRole::EctCorr)), QColor(0xBF, 0, 0xBF));
    EXPECT_EQ(PenColour(area()->Series(SeriesRole::Trained)), QColor(0, 0x80, 0));
    EXPECT_EQ(area()->AxisY()->min(), -30);
    EXPECT_EQ(area()->AxisX()->max(), 300);
    EXPECT_EQ(area()->SeriesButtons().size(), 4u);
}

TEST_F(TableChartFixture, ParametersGoToTheEditBoxesAndComeBack) {
    const char* shown[] = {"4", "5", "0", "50", "100", "100", "100", "255"};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(edits[k]->text(), shown[k]) << k;
    edits[4]->setText("37");  // SmoothMaf
    edits[7]->setText("12");  // TpsThreshold stays 255
    table.ReadParams(1);
    EXPECT_EQ(table.Tab1[kSmoothMaf], 47);
    EXPECT_EQ(table.Tab1[kTpsThreshold], 255);
}

TEST_F(TableChartFixture, SelectorButtonChoosesTheEditedSeries) {
    area()->SeriesButton(SeriesRole::EctCorr)->click();
    EXPECT_EQ(table.GetActiveSeries(), SeriesRole::EctCorr);
    EXPECT_FALSE(area()->SeriesButton(SeriesRole::Tab1)->isChecked());
}

// A press within 4 pixels of the active curve grabs it; 5 pixels away the zoom may start.
TEST_F(TableChartFixture, PressGrabsTheCurveOnlyWithinFourPixels) {
    FillTab1(100);
    for (int dy : {-4, 4, -5, 5, 30}) {
        const bool grab = dy > -5 && dy < 5;
        mouse.Press(At(100, 100) + QPoint(0, dy));
        EXPECT_EQ(table.Dragging, grab) << dy;
        EXPECT_EQ(area()->ZoomAllowed(), !grab) << dy;
        mouse.Release(At(100, 100) + QPoint(0, dy));
        EXPECT_FALSE(area()->ZoomAllowed());
    }
}

TEST_F(TableChartFixture, DragEditsThePressedColumnAndPushesOneEntryPerMove) {
    FillTab1(100);
    const int entries = table.HistoryCount;
    mouse.Press(At(100, 100));
    mouse.Move(At(140, 180));  // sideways too: the column stays 100
    mouse.Move(At(10, 320));   // above the plot: nothing
    mouse.Move(At(100, 290));  // above 255: stored as 255
    mouse.Release(At(100, 290));
    EXPECT_EQ(table.Tab1[100], 255);
    EXPECT_EQ(table.Tab1[140], 100);
    EXPECT_EQ(table.HistoryCount, entries + 2);
    EXPECT_EQ(area()->Series(SeriesRole::Tab1)->at(100), QPointF(100, 255));
    EXPECT_EQ(table.Tab1[10], 100);
}

// A drag step hands the edited curve its points in one replace and leaves the others alone.
TEST_F(TableChartFixture, ADragStepReplacesOnlyTheEditedCurve) {
    FillTab1(100);
    mouse.Press(At(100, 100));
    const QList<QAbstractSeries*> series = area()->chart()->series();
    const ReplaceCounts replaced(series);
    mouse.Move(At(100, 150));
    for (qsizetype i = 0; i < series.size(); ++i)
        EXPECT_EQ(replaced.counts[i], series[i] == area()->Series(SeriesRole::Tab1) ? 1 : 0)
            << series[i]->name().toStdString();
    mouse.Release(At(100, 150));
}

TEST_F(TableChartFixture, DragOnACorrectionSeriesStaysWithinItsRange) {
    area()->SeriesButton(SeriesRole::IatCorr)->click();
    mouse.Press(At(40, 0));
    mouse.Move(At(40, 150));
    mouse.Release(At(40, 150));
    EXPECT_EQ(table.Tab1[kIatAt + 10], 30);
    EXPECT_EQ(area()->Series(SeriesRole::IatCorr)->at(10), QPointF(40, 30));
}

TEST_F(TableChartFixture, WithoutAltTheTrainedSeriesCannotBeDraggedWithAltItCan) {
    FillTab1(100);
    area()->SeriesButton(SeriesRole::Trained)->click();
    mouse.Drag(At(60, 0), At(60, 150));
    EXPECT_EQ(table.Trained[60], 0);
    keys.SetSticky(Modifier::Alt, true);
    mouse.Press(At(60, 0));
    EXPECT_FALSE(area()->ZoomAllowed());
    mouse.Move(At(60, 150));
    mouse.Release(At(60, 150));
    EXPECT_EQ(table.Trained[60], 100);  // at or above the table value: learned
    EXPECT_TRUE(table.IsLearned(60));
}

TEST_F(TableChartFixture, DoubleClickSetsThePointUnderTheFirstPress) {
    FillTab1(100);
    const int entries = table.HistoryCount;
    mouse.DoubleClick(At(50, 200));
    EXPECT_EQ(table.Tab1[50], 200);
    EXPECT_EQ(table.HistoryCount, entries + 1);
    const ChartFrame f = area()->Frame();
    mouse.DoubleClick(QPoint(static_cast<int>(f.Left) - 10, static_cast<int>(f.Top) + 50));
    EXPECT_EQ(table.HistoryCount, entries + 1);
}

TEST_F(TableChartFixture, ARightDoubleClickSetsNothing) {
    FillTab1(100);
    const int entries = table.HistoryCount;
    mouse.button = Qt::RightButton;
    mouse.DoubleClick(At(50, 200));
    EXPECT_EQ(table.Tab1[50], 100);
    EXPECT_EQ(table.HistoryCount, entries);
}

// Shift held by the on-screen "+Shift" or on the keyboard (the mouse event's own).
TEST_F(TableChartFixture, ShiftClicksAnchorAndInterpolate) {
    const std::pair<const char*, std::function<void(bool)>> holds[] = {
        {"on screen", [this](bool down) { keys.SetSticky(Modifier::Shift, down); }},
        {"keyboard", [this](bool down) { mouse.mods = down ? Qt::ShiftModifier : Qt::NoModifier; }},
    };
    for (const auto& [how, hold] : holds) {
        SCOPED_TRACE(how);
        FillTab1(100);
        hold(true);
        mouse.DoubleClick(At(20, 40));
        mouse.DoubleClick(At(30, 60));
        EXPECT_EQ(table.Tab1Marks[20], kMarked);
        EXPECT_EQ(table.Tab1Marks[30], kMarked);
        EXPECT_EQ(table.Tab1[25], 50);
        hold(false);
        mouse.DoubleClick(At(200, 150));
        EXPECT_EQ(table.Tab1Marks[20], 0);
    }
}

TEST_F(TableChartFixture, HoverShowsTheHintOfThePointUnderTheCursor) {
    FillTab1(120);
    table.Tab1[kIatAt + 10] = 12;
    table.Redraw();
    mouse.Hover(At(100, 120));
    EXPECT_TRUE(area()->HintOn());
    EXPECT_EQ(area()->Hint(), "MAF=100  OUT=120");
    mouse.Hover(At(40, 12) + QPoint(1, -1));
    EXPECT_EQ(area()->Hint(), "IAT=40  IATCorr=12");
    mouse.Hover(At(150, 200));
    EXPECT_FALSE(area()->HintOn());
}

TEST_F(TableChartFixture, SettingAPointShowsItsHintUntilTheRelease) {
    FillTab1(100);
    area()->SeriesButton(SeriesRole::EctCorr)->click();
    const QPoint at = At(13, 25);
    mouse.Press(at);
    mouse.Release(at);
    SendMouse(mouse.to, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(table.Tab1[kEctAt + 3], 25);
    EXPECT_EQ(area()->Hint(), "ECT=12  ECTCorr=25");
    ASSERT_NE(ShownHint(), nullptr);
    EXPECT_EQ(ShownHint()->pos(), mouse.to->mapToGlobal(at) - QPoint(50, 50));
    mouse.Release(at);
    EXPECT_FALSE(area()->HintOn());
    EXPECT_EQ(ShownHint(), nullptr);
}

// The hint stands 50 pixels left of and above the cursor. It stays while the cursor rests and
// follows every move, also one that keeps its text: over one point, and in a drag held at the
// top of a correction's range.
TEST_F(TableChartFixture, TheHintStaysWhileTheCursorRestsAndFollowsEveryMove) {
    FillTab1(120);
    const auto expectShownAt = [this](QPoint cursor, const QString& text) {
        const QLabel* hint = ShownHint();
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->text(), text);
        EXPECT_EQ(area()->Hint(), text);
        EXPECT_EQ(hint->pos(), mouse.to->mapToGlobal(cursor) - QPoint(50, 50));
    };
    const QPoint over = At(100, 120);
    mouse.Hover(over);
    expectShownAt(over, "MAF=100  OUT=120");
    RestCursor(mouse.to, over);
    expectShownAt(over, "MAF=100  OUT=120");
    mouse.Hover(over + QPoint(1, 2));
    expectShownAt(over + QPoint(1, 2), "MAF=100  OUT=120");

    area()->SeriesButton(SeriesRole::IatCorr)->click();
    mouse.Press(At(40, 0));
    mouse.Move(At(40, 150));
    expectShownAt(At(40, 150), "IAT=40  IATCorr=30");
    mouse.Move(At(60, 250));
    expectShownAt(At(60, 250), "IAT=40  IATCorr=30");
    mouse.Release(At(60, 250));
    EXPECT_EQ(ShownHint(), nullptr);
}

// A press that rests on a point shows its hint after the style's tool-tip delay, where the
// press is, whatever the last move; the release puts it away. A click followed by a rest shows
// none.
TEST_F(TableChartFixture, APressThatRestsShowsItsPointsHintUntilTheRelease) {
    FillTab1(120);
    table.Tab1[150] = 200;
    table.Redraw();
    const int delay = area()->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay);
    const auto shows = [](int ms) {
        return ServeEventsUntil([] { return ShownHint() != nullptr; },
                                std::chrono::milliseconds(ms));
    };
    mouse.Hover(At(100, 120));
    ASSERT_NE(ShownHint(), nullptr);
    const QPoint pressed = At(150, 200);
    mouse.Press(pressed);
    EXPECT_EQ(ShownHint(), nullptr);
    ASSERT_TRUE(shows(10000 + delay));
    EXPECT_EQ(ShownHint()->text(), "MAF=150  OUT=200");
    EXPECT_EQ(ShownHint()->pos(), mouse.to->mapToGlobal(pressed) - QPoint(50, 50));
    mouse.Release(pressed);
    EXPECT_EQ(ShownHint(), nullptr);

    mouse.Press(pressed);
    mouse.Release(pressed);
    EXPECT_FALSE(shows(2 * delay + 200));  // the rest itself is what is tested here

    // A chart that is not on show, such as the table chart while the dashboard edits the
    // table, shows no hint of the point set, here the one under the last press.
    area()->hide();
    table.SetPoint(150, 200, {});
    EXPECT_FALSE(shows(0));
}

// A hint on show goes when the user turns elsewhere and stays through a modifier key or the
// toolkit's rest; each row starts with the cursor resting on a point.
TEST_F(TableChartFixture, WhatPutsTheHintAwayAndWhatKeepsIt) {
    FillTab1(120);
    QPoint over;
    edits[0]->setFocus();
    Settle();
    const auto key = [](QWidget* to, int k, Qt::KeyboardModifiers mods) {
        QKeyEvent press(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(to, &press);
    };
    struct Row {
        const char* how;
        bool away;
        std::function<void()> act;
    };
    const Row rows[] = {
        {"mouse leaves", true,
         [this] {
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(mouse.to, &leave);
         }},
        {"press elsewhere", true,
         [this] {
             SendMouse(edits[1], QEvent::MouseButtonPress, {2, 2}, Qt::LeftButton, Qt::LeftButton);
         }},
        {"wheel", true,
         [this] {
             QWheelEvent wheel(QPointF(2, 2), QPointF(edits[1]->mapToGlobal(QPoint(2, 2))),
                               QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                               Qt::NoScrollPhase, false);
             QApplication::sendEvent(edits[1], &wheel);
         }},
        {"focus moves", true, [this] { edits[2]->setFocus(); }},
        {"window inactive", true,
         [this] {
             QEvent deactivate(QEvent::WindowDeactivate);
             QApplication::sendEvent(&view, &deactivate);
         }},
        {"undo key", true,
         [&] { key(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier); }},
        {"window moves", true, [this] { view.move(view.pos() + QPoint(30, 40)); }},
        {"window resizes", true, [this] { view.resize(view.size() + QSize(20, 10)); }},
        {"chart hides", true, [this] { area()->hide(); }},
        {"shift key", false,
         [&] { key(QApplication::focusWidget(), Qt::Key_Shift, Qt::ShiftModifier); }},
        {"rest", false, [&] { RestCursor(mouse.to, over); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        area()->show();
        Settle();
        over = At(100, 120);
        mouse.Hover(over);
        ASSERT_NE(ShownHint(), nullptr);
        row.act();
        if (row.away) {
            EXPECT_TRUE(
                ServeEventsUntil([] { return ShownHint() == nullptr; }, std::chrono::seconds(10)));
        } else {
            Settle();
            ASSERT_NE(ShownHint(), nullptr);
            EXPECT_EQ(ShownHint()->text(), "MAF=100  OUT=120");
        }
    }
}

// When the table changes under a resting hint, with no mouse or key from the user (as when
// autocorrection writes it), the hint tells the point under the cursor now, or goes.
TEST_F(TableChartFixture, ARestingHintTellsTheCurvesAsTheyChange) {
    FillTab1(120);
    const QPoint over = At(100, 120);
    mouse.Hover(over);
    ASSERT_NE(ShownHint(), nullptr);
    table.Tab1[100] = 121;
    table.Redraw();
    ASSERT_NE(ShownHint(), nullptr);
    EXPECT_EQ(ShownHint()->text(), "MAF=100  OUT=121");
    EXPECT_EQ(area()->Hint(), "MAF=100  OUT=121");
    EXPECT_EQ(ShownHint()->pos(), mouse.to->mapToGlobal(over) - QPoint(50, 50));
    FillTab1(200);
    EXPECT_EQ(ShownHint(), nullptr);
    EXPECT_FALSE(area()->HintOn());
}

// The hint stands at its offset from the cursor. Where that leaves the screen above or below,
// it stands on the other side of the cursor, never over it; sideways it is kept on the screen.
TEST(ChartHintWindow, StaysOnTheScreenAndOffTheCursor) {
    EnsureGuiApplication();
    QWidget chart;
    chart.show();
    ChartHint hint(&chart, &chart);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        const char* where;
        QPoint cursor;
        QPoint offset;
    };
    const Case cases[] = {
        {"top-left, log hint", screen.topLeft() + QPoint(10, 10), {-50, -80}},
        {"top-left, table hint", screen.topLeft() + QPoint(10, 10), {-50, -50}},
        {"top edge", QPoint(screen.center().x(), screen.top() + 40), {-50, -80}},
        {"bottom-right", screen.bottomRight(), {5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        hint.ShowAt("MAF=100\nO2=147\n0.05s", c.cursor, c.offset);
        const QRect r = hint.frameGeometry();
        EXPECT_TRUE(screen.contains(r)) << r.x() << "," << r.y();
        EXPECT_FALSE(r.contains(c.cursor));
        // Below the cursor it stands clear of the pointer's image.
        if (r.top() > c.cursor.y()) {
            EXPECT_GE(r.top() - c.cursor.y(), 32);
        }
    }
    // Elsewhere it keeps its offset, and each text gets the size it needs.
    for (const char* text : {"1  0.05s", "MAF=100\nO2=147\n0.05s", "MAF=100  OUT=120"}) {
        SCOPED_TRACE(text);
        hint.ShowAt(text, screen.center(), QPoint(-50, -80));
        EXPECT_EQ(hint.pos(), screen.center() + QPoint(-50, -80));
        EXPECT_EQ(hint.size(), hint.sizeHint());
    }
}

TEST_F(TableChartFixture, ButtonsHideLeftOfTheirColumnAndComeBackOverItsTop) {
    const int left = area()->width() - 78;
    // Positions in the chart widget's own pixels, where the buttons stand.
    const auto inChart = [this](int x, int y) {
        return area()->viewport()->mapFrom(area(), QPoint(x, y));
    };
    mouse.Hover(inChart(left, 100));  // on the column's edge: nothing changes
    for (QToolButton* b : area()->SeriesButtons()) EXPECT_FALSE(b->isHidden());
    mouse.Hover(inChart(left - 1, 100));
    for (QToolButton* b : area()->SeriesButtons()) EXPECT_TRUE(b->isHidden());
    mouse.Hover(inChart(left + 3, 34));  // below the first button: nothing changes
    EXPECT_TRUE(area()->SeriesButtons().front()->isHidden());
    mouse.Hover(inChart(left, 33));
    for (QToolButton* b : area()->SeriesButtons()) EXPECT_FALSE(b->isHidden());
    EXPECT_EQ(area()->SeriesButtons().front()->geometry().topLeft(), QPoint(left, 8));
}

TEST_F(TableChartFixture, RectangleZoomsAndUpLeftRectangleUndoesIt) {
    FillTab1(100);
    mouse.Drag(At(50, 250), At(150, 150));
    area()->FinishZoom();
    EXPECT_NEAR(area()->AxisX()->min(), 50, 1);
    EXPECT_NEAR(area()->AxisX()->max(), 150, 1);
    EXPECT_NEAR(area()->AxisY()->min(), 150, 1);
    EXPECT_NEAR(area()->AxisY()->max(), 250, 1);
    // The zoomed axes drive the editing: a press on the point grabs it.
    mouse.Press(At(100, 100));  // the curve lies below the zoomed plot: no grab
    EXPECT_FALSE(table.Dragging);
    mouse.Release(At(100, 100));
    mouse.Drag(At(120, 200), At(80, 240));  // up and to the left
    EXPECT_EQ(area()->AxisY()->min(), -30);
    EXPECT_EQ(area()->AxisY()->max(), 300);
    EXPECT_EQ(area()->AxisX()->min(), 0);
    EXPECT_EQ(area()->AxisX()->max(), 300);
}

TEST_F(TableChartFixture, RectanglesZoomInEveryDirectionButUpLeft) {
    FillTab1(0);
    ExpectRectangleDirections(area());
}

TEST_F(TableChartFixture, ZoomAnimatesInTenSteps) {
    mouse.Drag(At(0, 200), At(100, 100));
    EXPECT_GT(area()->AxisX()->max(), 100);  // the first of ten steps
    EXPECT_LT(area()->AxisX()->max(), 300);
    for (int i = 0; i < 50 && area()->AxisX()->max() > 100.5; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NEAR(area()->AxisX()->max(), 100, 1);
}

TEST_F(TableChartFixture, SwappedButtonsEditWithTheRightAndPanWithTheLeft) {
    FillTab1(100);
    view.SetZoomOnRightButton(true);
    mouse.Drag(At(100, 100), At(100, 150));  // left: pans, edits nothing
    EXPECT_EQ(table.Tab1[100], 100);
    EXPECT_NE(area()->AxisY()->min(), -30);
    area()->UndoZoom();
    mouse.button = Qt::RightButton;
    mouse.Drag(At(100, 100), At(100, 150));
    EXPECT_EQ(table.Tab1[100], 150);
}

TEST_F(TableChartFixture, ATableGoneBeforeItsViewLeavesTheViewSafe) {
    auto gone = std::make_unique<Table>(nullptr);
    TableChartView other;
    other.resize(400, 300);
    other.Bind(gone.get());
    gone->InitChart(&other, true);
    gone.reset();
    EXPECT_EQ(other.BoundTable(), nullptr);  // the table let its view go
    other.Redraw();
    Mouse m{other.ChartArea()->viewport()};
    m.DoubleClick(QPoint(200, 150));
    EXPECT_EQ(other.BoundTable(), nullptr);
}

TEST(CompareChart, ShowsBothTablesWithoutLearnedValues) {
    EnsureGuiApplication();
    Table table(nullptr);
    TableChartView view;
    view.resize(900, 600);
    view.Bind(&table);
    table.InitChart(&view, false);
    table.InitSecondTable();
    table.Tab2[7] = 77;
    table.Tab2[kEctAt + 1] = -3;
    table.Redraw();
    view.show();
    Settle();
    TableChartArea* area = view.ChartArea();
    EXPECT_TRUE(area->SeriesButton(SeriesRole::Trained)->isHidden());
    EXPECT_FALSE(area->Series(SeriesRole::Trained)->isVisible());
    EXPECT_EQ(area->SeriesButton(SeriesRole::Tab2)->geometry().top(), 107);
    EXPECT_EQ(area->SeriesButton(SeriesRole::EctCorr2)->geometry().top(), 173);
    EXPECT_TRUE(area->SeriesButton(SeriesRole::Tab1)->isChecked());
    EXPECT_EQ(area->Series(SeriesRole::Tab2)->at(7), QPointF(7, 77));
    EXPECT_EQ(area->Series(SeriesRole::EctCorr2)->at(1), QPointF(4, -3));
    EXPECT_EQ(PenColour(area->Series(SeriesRole::Tab2)), QColor(0x80, 0, 0));
    EXPECT_EQ(area->Series(SeriesRole::MaxMaf)->at(0), QPointF(0, 0));
    EXPECT_EQ(area->GradientMiddle(), ColorFromBgr(kPaleYellow));
    // Hidden and shown again, the buttons never bring back "Trained".
    Mouse mouse{area->viewport()};
    const int left = area->width() - 78;
    mouse.Hover(QPoint(left - 5, 300));
    mouse.Hover(QPoint(left + 5, 10));
    EXPECT_FALSE(area->SeriesButton(SeriesRole::Tab2)->isHidden());
    EXPECT_TRUE(area->SeriesButton(SeriesRole::Trained)->isHidden());
    // Editing the second table.
    area->SeriesButton(SeriesRole::Tab2)->click();
    mouse.DoubleClick(area->ValueToPixel(30, 90));
    EXPECT_EQ(table.Tab2[30], 90);
    QImage shot = view.grab().toImage();
    shot.save("/tmp/compare_chart.png");
}

// The working table on its table chart and the dashboard, a pick recorder on the bus.
class DashboardFixture : public ::testing::Test {
protected:
    DashboardFixture() {
        EnsureGuiApplication();
        bus.Subscribe(&picks);
        keys.ClearSticky();
        tableView.resize(900, 600);
        tableView.Bind(&table);
        table.InitChart(&tableView, true);
        dash.resize(900, 600);
        dash.Bind(&table);
        dash.show();
        Settle();
        mouse.to = area()->viewport();
        std::fill(table.Tab1.begin(), table.Tab1.begin() + kCodes, 100);
        table.Redraw();
    }
    ~DashboardFixture() override { keys.ClearSticky(); }
    DashboardChartArea* area() const { return dash.ChartArea(); }
    QPoint At(double x, double y) const { return area()->ValueToPixel(x, y); }
    QLineSeries* S(int i) const { return area()->Series(i); }
    void Learn(std::initializer_list<int> codes) {
        for (int c : codes) table.Trained[c] = table.Tab1[c];
    }

    ChartApp app;
    ModifierState& keys = ModifierState::Instance();  // the on-screen modifier buttons
    PickRecorder picks;
    TVorkaBroadcaster bus;
    Table table{&bus};
    TableChartView tableView;
    DashboardChartView dash;
    Mouse mouse{nullptr};
};

TEST_F(DashboardFixture, DrawsTheTableTheLivePointAndTheLines) {
    EXPECT_EQ(S(DashboardChartArea::kConvOut)->at(0), QPointF(0, 0));
    EXPECT_EQ(S(DashboardChartArea::kMafBeg)->at(0), QPointF(0, 0));
    table.SetCorrection(0, 30, 60, 3);
    table.SetMaxMafAnyway(222);
    table.SetLiveValues(120, 130, 7, 40, 64, 251, -5);
    EXPECT_EQ(S(DashboardChartArea::kTab1)->count(), 256);
    EXPECT_EQ(S(DashboardChartArea::kConvOut)->at(0), QPointF(120, 130));
    EXPECT_EQ(S(DashboardChartArea::kLiveIat)->at(0), QPointF(40, -5));
    EXPECT_EQ(S(DashboardChartArea::kLiveEct)->at(0), QPointF(64, -5));
    EXPECT_EQ(S(DashboardChartArea::kMafBeg)->at(1), QPointF(30, 300));
    EXPECT_EQ(S(DashboardChartArea::kMafEnd)->at(0), QPointF(60, 0));
    EXPECT_EQ(S(DashboardChartArea::kMaxMafAnyway)->at(1), QPointF(222, 300));
    EXPECT_EQ(PenColour(S(DashboardChartArea::kTab1)), QColor(255, 0, 0));
    EXPECT_EQ(PenColour(S(DashboardChartArea::kMafBeg)), QColor(0, 0, 255));
    EXPECT_EQ(S(DashboardChartArea::kXCursor)->pen().style(), Qt::CustomDashLine);
    EXPECT_EQ(area()->GradientMiddle(), ColorFromBgr(kPaleYellow));
    table.SetDashboardColor(AutocorrDecision::FinePace);
    EXPECT_EQ(area()->GradientMiddle(), ColorFromBgr(kLime));
}

TEST_F(DashboardFixture, PressNearTheCurveGrabsItAndPicksTheNearLearnedPoint) {
    Learn({107});
    mouse.Press(At(100, 100) + QPoint(0, -10));
    EXPECT_TRUE(table.Dragging);
    EXPECT_FALSE(area()->ZoomAllowed());
    ASSERT_EQ(picks.Picks.size(), 1u);
    EXPECT_EQ(picks.Picks[0].Index, 107);
    EXPECT_EQ(picks.Picks[0].Cleared, 0);
    EXPECT_EQ(picks.Picks[0].Dy, -10);
    mouse.Release(At(100, 100) + QPoint(0, -10));
    mouse.Press(At(95, 100) + QPoint(0, -20));  // 12 codes away, 20 pixels above
    EXPECT_FALSE(table.Dragging);
    EXPECT_TRUE(area()->ZoomAllowed());
    EXPECT_EQ(picks.Picks.back().Index, 95);
    mouse.Release(At(95, 100) + QPoint(0, -20));
}

TEST_F(DashboardFixture, CursorFollowsSnapsToLearnedPointsAndParksWhileZooming) {
    Learn({50});
    mouse.Hover(At(80, 200));
    EXPECT_EQ(table.CursorX, 80);
    EXPECT_EQ(table.CursorY, 200);
    EXPECT_EQ(S(DashboardChartArea::kXCursor)->at(1), QPointF(80, 200));
    EXPECT_EQ(S(DashboardChartArea::kYCursor)->at(0), QPointF(0, 200));
    mouse.Hover(At(55, 100) + QPoint(0, 6));
    EXPECT_EQ(table.CursorX, 50);
    EXPECT_EQ(table.CursorY, 100);
    mouse.Press(At(150, 250));  // away from the curve: a zoom gesture
    mouse.Move(At(200, 200));
    EXPECT_EQ(table.CursorX, 0);
    EXPECT_EQ(table.CursorY, 0);
    mouse.Release(At(200, 200));
}

TEST_F(DashboardFixture, DraggingALearnedPointMovesItAndUploadsOnRelease) {
    PtyPair pty;
    TRXTX link(nullptr);
    link.SetComPort(QString::fromStdString(pty.Path()));
    ASSERT_EQ(link.Opened, 1);
    table.Link = &link;
    Learn({50, 100, 150});
    mouse.Press(At(100, 100));
    mouse.Move(At(100, 140));
    EXPECT_EQ(table.Tab1[100], 140);
    EXPECT_TRUE(table.IsLearned(100));
    EXPECT_EQ(table.Tab1[75], 120);   // between the learned points
    EXPECT_EQ(ShownHint(), nullptr);  // the table chart, on another page, shows no hint
    EXPECT_TRUE(pty.Receive(50).empty());
    mouse.Release(At(100, 140));
    const std::vector<uint8_t> sent = pty.Receive();
    ASSERT_EQ(sent.size(), 1u + kTableSize);
    EXPECT_EQ(sent[0], 't');
    EXPECT_EQ(sent[1 + 100], 140);
    // A press and release at the same height uploads nothing.
    mouse.Press(At(100, 140));
    mouse.Release(At(100, 140));
    EXPECT_TRUE(pty.Receive(100).empty());
    table.Link = nullptr;
}

// The dashboard's drag sets its point as the table chart does: with Shift held it becomes an
// anchor, without it every anchor goes.
TEST_F(DashboardFixture, ADragWithShiftMakesThePointAnAnchor) {
    Learn({100});
    mouse.mods = Qt::ShiftModifier;
    mouse.Drag(At(100, 100), At(100, 140));
    EXPECT_EQ(table.Tab1[100], 140);
    EXPECT_EQ(table.Tab1Marks[100], kMarked);
    mouse.mods = Qt::NoModifier;
    mouse.Drag(At(100, 140), At(100, 150));
    EXPECT_EQ(table.Tab1[100], 150);
    EXPECT_EQ(table.Tab1Marks[100], 0);
}

TEST_F(DashboardFixture, DoubleClickTogglesTheLearnedPoint) {
    const int entries = table.HistoryCount;
    mouse.DoubleClick(At(60, 150));
    EXPECT_TRUE(table.IsLearned(60));
    ASSERT_GE(picks.Picks.size(), 2u);
    EXPECT_EQ(picks.Picks[1].Cleared, 0);  // the first press, then the double click
    EXPECT_EQ(picks.Picks[1].Index, 60);
    mouse.DoubleClick(At(60, 150));
    EXPECT_FALSE(table.IsLearned(60));
    const auto cleared = std::find_if(picks.Picks.begin() + 3, picks.Picks.end(),
                                      [](const auto& p) { return p.Cleared == 1; });
    ASSERT_NE(cleared, picks.Picks.end());
    EXPECT_EQ(cleared->Index, 60);
    EXPECT_EQ(table.HistoryCount, entries);
    EXPECT_EQ(S(DashboardChartArea::kLearned)->at(60), QPointF(60, 0));
}

TEST_F(DashboardFixture, LabelBoxesAreFourPixelsLargerThanTheirTexts) {
    mouse.Hover(At(123, 45));
    const QFontMetrics metrics(area()->font());
    const QRect x = area()->CursorLabelBox(false);
    EXPECT_EQ(x.width(), metrics.horizontalAdvance("123") + 4);
    EXPECT_EQ(x.height(), metrics.height() + 4);
    EXPECT_EQ(x.top(), static_cast<int>(std::lround(area()->Frame().Bottom)) + 13 - 2);
    EXPECT_EQ(area()->CursorLabelBox(true).width(), metrics.horizontalAdvance("45") + 4);
}

TEST_F(DashboardFixture, UndoZoomRestoresTheFullRanges) {
    mouse.Drag(At(50, 250), At(150, 150));
    area()->FinishZoom();
    EXPECT_NEAR(area()->AxisX()->min(), 50, 1);
    mouse.Drag(At(140, 160), At(60, 240));
    EXPECT_EQ(area()->AxisX()->min(), 0);
    EXPECT_EQ(area()->AxisY()->min(), -30);
    EXPECT_EQ(area()->AxisY()->max(), 300);
}

// A hover moves the cross-hair: its two lines are replaced, nothing else.
TEST_F(DashboardFixture, AHoverReplacesOnlyTheCrossHair) {
    mouse.Hover(At(80, 200));
    const ReplaceCounts replaced(area()->chart()->series());
    mouse.Hover(At(90, 210));
    for (int i = 0; i < DashboardChartArea::kSeriesCount; ++i) {
        const bool cursor = i == DashboardChartArea::kXCursor || i == DashboardChartArea::kYCursor;
        EXPECT_EQ(replaced.counts[i], cursor ? 1 : 0) << i;
    }
}

TEST_F(DashboardFixture, RectanglesZoomInEveryDirectionButUpLeft) {
    ExpectRectangleDirections(area());
}

TEST(SeriesFill, ReplacesEveryPointAtOnce) {
    EnsureGuiApplication();
    QLineSeries series;
    series.append(1, 1);
    int replaced = 0;
    QObject::connect(&series, &QXYSeries::pointsReplaced, [&] { ++replaced; });
    AssignSeriesValues(&series, {0, 1, 2}, {5, 6, 7, 8});
    ASSERT_EQ(series.count(), 3);
    EXPECT_EQ(series.at(2), QPointF(2, 7));
    EXPECT_EQ(replaced, 1);
    AssignSeriesValues(&series, {0, 1, 2}, {5, 6, 7});  // what it shows already
    EXPECT_EQ(replaced, 1);
}

// Screenshots of a tuned table with learned points, for a look by eye.
TEST_F(DashboardFixture, Screenshots) {
    for (int i = 0; i < kCodes; ++i) table.Tab1[i] = std::min(255, 20 + i * 3 / 4 + i * i / 600);
    for (int k = 0; k < kCells; ++k) {
        table.Tab1[kIatAt + k] = (k - 32) / 3;
        table.Tab1[kEctAt + k] = k < 20 ? 20 - k : 0;
    }
    Learn({40, 41, 42, 80, 120, 121, 160});
    table.SetMaxMaf(230);
    table.SetMaxMafAnyway(190);
    table.SetCorrection(0, 110, 130, 3);
    table.SetLiveValues(125, 132, 0, 100, 160, 3, 251);
    table.SetDashboardColor(AutocorrDecision::FastPace);
    tableView.show();
    Settle();
    mouse.Hover(At(121, table.Tab1[121]) + QPoint(2, 3));
    Settle();
    const QImage tableShot = tableView.grab().toImage();
    const QImage dashShot = dash.grab().toImage();
    EXPECT_TRUE(tableShot.save("/tmp/table_chart.png"));
    EXPECT_TRUE(dashShot.save("/tmp/dashboard_chart.png"));
    // The "Tab1" curve is drawn in red where its points stand.
    const QPoint p = tableView.ChartArea()->ValueToPixel(200, table.Tab1[200]);
    const QColor c = tableShot.pixelColor(p);
    EXPECT_GT(c.red(), 150) << c.name().toStdString();
    EXPECT_LT(c.green(), 120) << c.name().toStdString();
}

}  // namespace
