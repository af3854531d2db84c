// The log chart widget offscreen: set-up, decimated curves, toggle buttons, zoom and un-zoom by
// mouse drags through the view stack, pan, grabbing the "Tab" curve, double-click edits, hints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <cmath>

#include "ChartLabels.h"
#include "GuiSupport.h"
#include "TestSupport.h"
#include "charts/LogChartView.h"
#include "common/Modifiers.h"
#include "log/Log_iat_ect_corr.h"
#include "tables/Table_iat_ect_corr.h"

namespace {

// A drive of a few minutes: idle, pulls through the gears, lift-offs; one row per 10 ms.
LogRow SyntheticRow(int r) {
    const double t = r / 100.0;
    const double cycle = std::fmod(t, 24.0);
    const double pull = cycle < 4 ? 0 : cycle < 14 ? (cycle - 4) / 10 : cycle < 16 ? 1 : 0;
    const double tps = pull > 0 ? 40 + 180 * pull : 12;
    const double maf = 38 + 150 * pull + 6 * std::sin(t * 3.1);
    const double rpm = 850 + 5200 * pull + 40 * std::sin(t * 1.7);
    LogRow row{};
    row[LogCol::Maf] = static_cast<int32_t>(maf);
    row[LogCol::Tps] = static_cast<int32_t>(tps);
    row[LogCol::Converter] = static_cast<int32_t>(maf * 0.9 + 8);
    row[LogCol::RpmPeriod] = static_cast<int32_t>(1500000 / rpm);
    row[LogCol::O2] = static_cast<int32_t>(147 - 20 * pull + 8 * std::sin(t * 9.0));
    row[LogCol::O2Sm] = static_cast<int32_t>(147 - 20 * pull);
    row[LogCol::Corr] = pull > 0.5 ? -6 : 3;
    row[LogCol::Iat] = 70 + r / 2000;
    row[LogCol::Ect] = 150;
    row[LogCol::Marker] = (r / 3000) % 4 == 3 ? 128 : 0;
    return row;
}

struct LogChartWidgetFixture : ::testing::Test {
    RecordingMessages messages;
    std::unique_ptr<::Table> table;
    std::unique_ptr<Log> log;
    std::unique_ptr<LogChartView> view;
    LogChartCanvas* canvas = nullptr;
    QWidget* viewport = nullptr;

    LogChartWidgetFixture() {
        EnsureGuiApplication();
        ModifierState::Instance().ClearSticky();
        table = std::make_unique<::Table>(nullptr);
        for (int i = 0; i < 256; ++i) table->Tab1[i] = i / 2;
        log = std::make_unique<Log>(nullptr, nullptr, nullptr);
        log->Table = table.get();
        view = std::make_unique<LogChartView>();
        view->setObjectName("ChartLog");
        view->resize(1100, 620);
        view->Bind(log.get());
        view->SetZoomAnimationSteps(0);
        view->show();
        Settle();
        canvas = view->ChartArea();
        viewport = canvas->viewport();
    }
    ~LogChartWidgetFixture() override { ModifierState::Instance().ClearSticky(); }

    // Fills the log and shows it whole, as a load does.
    void Fill(int rows) {
        for (int r = 0; r < rows; ++r) log->AppendRow(SyntheticRow(r));
        log->ResetView();
        log->SetDecimation(log->Rows() - 1);
        log->Redraw(log->Decimation);
        log->ViewStack.push_back({0, log->Rows() - 1, log->ValueAxisMin, log->ValueAxisMax});
        Settle();
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }

    void Mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QMouseEvent e(type, pos, viewport->mapToGlobal(pos), button, held, mods);
        QApplication::sendEvent(viewport, &e);
    }
    void Drag(QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Mouse(QEvent::MouseButtonPress, from, button, button, mods);
        for (int k = 1; k <= 4; ++k)
            Mouse(QEvent::MouseMove, from + (to - from) * k / 4.0, Qt::NoButton, button, mods);
        Mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton, mods);
        Settle();
    }
    void Move(QPointF pos) { Mouse(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton); }
    void DoubleClick(QPointF pos) {
        Mouse(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
        Mouse(QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
        Settle();
    }

    QRectF Plot() const { return canvas->PlotRect(); }
    QPointF At(double fx, double fy) const {
        const QRectF r = Plot();
        return {std::round(r.left() + fx * r.width()), std::round(r.top() + fy * r.height())};
    }
    // The pixel of drawn point i of series s.
    QPointF PointPixel(int s, int i) const {
        const LogCurve& c = log->DrawnCurves[s];
        return canvas->PixelOf(c.X[i], c.Y[i]);
    }
    int MaxSeriesPoints() const {
        int n = 0;
        for (int s = 0; s < kLogSeriesCount; ++s)
            n = std::max(n, static_cast<int>(view->Series(s)->count()));
        return n;
    }
    // The axes show exactly this stack entry.
    void ExpectShows(const TZoomBufer& e) const {
        EXPECT_EQ(log->ViewFirst, e.First);
        EXPECT_EQ(log->ViewLast, e.Last);
        EXPECT_DOUBLE_EQ(view->TimeAxis()->min(), Log::RowToTime(e.First));
        EXPECT_DOUBLE_EQ(view->TimeAxis()->max(), Log::RowToTime(e.Last));
        EXPECT_DOUBLE_EQ(view->ValueAxis()->min(), e.LeftMin);
        EXPECT_DOUBLE_EQ(view->ValueAxis()->max(), e.LeftMax);
    }
};

TEST_F(LogChartWidgetFixture, SetUpBuildsTheSeriesButtonsAndAxes) {
    const char* titles[] = {"MAF",        "TPS",        "Converter", "Tab",      "Marker",
                            "Enrichment", "RPM/100",    "O2",        "Corr",     "IAT",
                            "ECT",        "O2SM",       "LogCorr",   "MAFLimit", "O2Target",
                            "O2FromDash", "MaxMafInLog"};
    ASSERT_EQ(view->Chart()->series().size(), kLogSeriesCount);
    for (int s = 0; s < kLogSeriesCount; ++s) {
        EXPECT_EQ(view->Chart()->series()[s]->name(), titles[s]);
        EXPECT_EQ(view->Series(s)->isVisible(), s != 1) << titles[s];
        EXPECT_EQ(view->Series(s)->pen().width(), 2);
        EXPECT_EQ(view->Series(s)->pen().style() != Qt::SolidLine, s >= 13) << titles[s];
    }
    EXPECT_EQ(view->Series(0)->color(), QColor(0x0F, 0xC4, 0xFF));  // 0xFFC40F as 0x00BBGGRR
    EXPECT_FALSE(view->Series(0)->pointsVisible());
    for (int b = 0; b < kLogSeriesButtons; ++b) {
        QToolButton* button = view->findChild<QToolButton*>(QString("SeriesButton%1").arg(b));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), b == 13 ? QString("*****") : QString(titles[b]));
        EXPECT_EQ(button->isChecked(), b != 1 && b != 13) << b;
        EXPECT_EQ(button->size(), QSize(70, 25));
        EXPECT_EQ(button->geometry().topLeft(), QPoint(view->width() - 78, 8 + 33 * b));
    }
    EXPECT_EQ(view->ValueAxis()->titleText(), QString::fromUtf8("Уровень сигнала"));
    EXPECT_EQ(view->TimeAxis()->titleText(), QString::fromUtf8("Время"));
    EXPECT_EQ(view->ValueAxis()->min(), -30);
    EXPECT_EQ(view->ValueAxis()->max(), 300);
    view->SetAxisTitles("Signal Level", "Time");
    EXPECT_EQ(view->ValueAxis()->titleText(), "Signal Level");
    EXPECT_EQ(view->TimeAxis()->titleText(), "Time");
    EXPECT_EQ(log->ValueAxisTitle, "Signal Level");

    // The buttons keep to the right edge.
    view->resize(900, 620);
    Settle();
    EXPECT_EQ(view->SeriesButton(0)->x(), 900 - 78);
}

TEST_F(LogChartWidgetFixture, CurvesOfALongLogStayWithinTheirPointBound) {
    Fill(120000);  // 20 minutes
    EXPECT_EQ(log->Decimation, 119999 / 430);
    EXPECT_LE(MaxSeriesPoints(), 862);
    EXPECT_GE(view->Series(0)->count(), 430);
    EXPECT_EQ(view->Series(13)->count(), 2);                        // the lines
    EXPECT_EQ(view->Series(1)->count(), view->Series(0)->count());  // hidden curves are filled
    // The time labels read hours, minutes, seconds and milliseconds.
    auto* time = qobject_cast<QCategoryAxis*>(view->TimeAxis());
    ASSERT_NE(time, nullptr);
    EXPECT_GE(time->count(), 3);
    EXPECT_TRUE(time->categoriesLabels().contains("0:10:0:0"))
        << time->categoriesLabels().join(' ').toStdString();
    // A minute in view: labels ten seconds apart, whose seconds read 10 to 50.
    view->SetAxisRanges(0, 60000, -30, 300);
    Settle();
    for (const char* label : {"0:0:10:0", "0:0:50:0", "0:1:0:0"})
        EXPECT_TRUE(time->categoriesLabels().contains(label))
            << label << ": " << time->categoriesLabels().join(' ').toStdString();
}

TEST_F(LogChartWidgetFixture, ToggleButtonsShowAndHideTheirSeriesAndTheMafMarkers) {
    Fill(2000);
    view->SeriesButton(1)->click();
    EXPECT_TRUE(view->Series(1)->isVisible());
    EXPECT_TRUE(log->SeriesButtonDown[1]);
    view->SeriesButton(1)->click();
    EXPECT_FALSE(view->Series(1)->isVisible());
    view->SeriesButton(7)->click();
    EXPECT_FALSE(view->Series(7)->isVisible());
    view->SeriesButton(13)->click();
    EXPECT_TRUE(view->Series(0)->pointsVisible());
    view->SeriesButton(13)->click();
    EXPECT_FALSE(view->Series(0)->pointsVisible());
}

TEST_F(LogChartWidgetFixture, DragsZoomThroughTheStackAndLeftwardDragsUnZoom) {
    Fill(30000);
    const TZoomBufer whole = log->ViewStack.back();

    Drag(At(0.2, 0.1), At(0.6, 0.9));
    ASSERT_EQ(log->ViewStack.size(), 2u);
    const TZoomBufer first = log->ViewStack.back();
    EXPECT_NEAR(first.First, 0.2 * 29998, 40);
    EXPECT_NEAR(first.Last, 0.6 * 29998, 40);
    EXPECT_EQ(log->ViewFirst, first.First);
    EXPECT_EQ(log->ViewLast, first.Last);
    EXPECT_EQ(log->Decimation, (first.Last - first.First) / 430);
    EXPECT_LE(MaxSeriesPoints(), 862);

    Drag(At(0.5, 0.3), At(0.52, 0.7));  // a narrow zoom draws every row
    ASSERT_EQ(log->ViewStack.size(), 3u);
    EXPECT_EQ(log->Decimation, 1);
    const TZoomBufer second = log->ViewStack.back();
    EXPECT_EQ(view->Series(0)->count(), second.Last - second.First + 3);

    Drag(At(0.6, 0.5), At(0.55, 0.5));  // leftwards: back to the first zoom exactly
    ASSERT_EQ(log->ViewStack.size(), 2u);
    ExpectShows(first);
    Drag(At(0.6, 0.5), At(0.3, 0.2));
    ExpectShows(whole);
    Drag(At(0.6, 0.5), At(0.3, 0.2));  // the whole log stays
    ASSERT_EQ(log->ViewStack.size(), 1u);
    ExpectShows(whole);

    Drag(At(0.2, 0.2), At(0.2, 0.2) + QPointF(5, 40));  // too small to zoom
    EXPECT_EQ(log->ViewStack.size(), 1u);
}

// A rectangle drawn to the right zooms onto it, upwards or downwards; one drawn to the left
// un-zooms, upwards or downwards.
TEST_F(LogChartWidgetFixture, RectanglesToTheRightZoomAndToTheLeftUnZoom) {
    Fill(30000);
    Drag(At(0.1, 0.1), At(0.9, 0.9));
    ASSERT_EQ(log->ViewStack.size(), 2u);
    const TZoomBufer whole = log->ViewStack.front();
    const TZoomBufer zoomed = log->ViewStack.back();
    const struct {
        const char* name;
        QPointF from, to;
        size_t entries;  // on the view stack afterwards
    } cases[] = {
        {"down-right", At(0.3, 0.3), At(0.6, 0.7), 3},
        {"up-right", At(0.3, 0.7), At(0.6, 0.3), 3},
        {"down-left", At(0.6, 0.3), At(0.3, 0.7), 1},
        {"up-left", At(0.6, 0.7), At(0.3, 0.3), 1},
    };
    for (const auto& c : cases) {
        const double first = canvas->TimeAt(std::min(c.from.x(), c.to.x()));
        const double top = canvas->ValueAt(std::min(c.from.y(), c.to.y()));
        Drag(c.from, c.to);
        ASSERT_EQ(log->ViewStack.size(), c.entries) << c.name;
        if (c.entries == 3) {
            EXPECT_EQ(log->ViewFirst, Log::TimeToRow(first)) << c.name;
            EXPECT_DOUBLE_EQ(view->ValueAxis()->max(), top) << c.name;
        }
        // Back to the first zoom.
        log->ViewStack = {whole, zoomed, zoomed};
        log->ChartUndoZoom();
        ExpectShows(zoomed);
    }
}

// The second press of a double click is a press too: quick successive right drags all pan.
TEST_F(LogChartWidgetFixture, AQuickSecondRightDragPansLikeTheFirst) {
    Fill(30000);
    Drag(At(0.3, 0.1), At(0.6, 0.9));
    const int32_t start = log->ViewFirst;
    const QPointF from = At(0.6, 0.5);
    const QPointF to = At(0.4, 0.5);
    Drag(from, to, Qt::RightButton);
    const int32_t step = log->ViewFirst - start;
    ASSERT_GT(step, 0);
    Mouse(QEvent::MouseButtonDblClick, from, Qt::RightButton, Qt::RightButton);
    Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, to, Qt::RightButton, Qt::NoButton);
    EXPECT_NEAR(log->ViewFirst - start, 2 * step, 2);
    EXPECT_EQ(log->ViewStack.size(), 2u);
}

// Value labels carry the decimals their step needs, so a narrow range repeats none.
TEST_F(LogChartWidgetFixture, ValueLabelsStayDistinctAtANarrowRange) {
    Fill(3000);
    view->SetAxisRanges(log->TimeAxisMin, log->TimeAxisMax, 131.2, 134.1);
    Settle();
    QStringList labels;
    const int plotLeft = static_cast<int>(Plot().left());
    for (const ShownText& t : ShownTexts(canvas)) {
        bool number = false;
        t.Text.toDouble(&number);
        if (number && t.Box.right() <= plotLeft) labels << t.Text;
    }
    ASSERT_GE(labels.size(), 4) << labels.join(' ').toStdString();
    EXPECT_EQ(labels.removeDuplicates(), 0) << labels.join(' ').toStdString();
    EXPECT_TRUE(labels.contains("132.5")) << labels.join(' ').toStdString();
}

TEST_F(LogChartWidgetFixture, TheOtherButtonPansAndTheEntryBelowTheTopFollows) {
    Fill(30000);
    Drag(At(0.1, 0.1), At(0.5, 0.9));
    Drag(At(0.4, 0.1), At(0.5, 0.9));
    ASSERT_EQ(log->ViewStack.size(), 3u);
    const TZoomBufer below = log->ViewStack[1];
    const TZoomBufer top = log->ViewStack[2];
    const int32_t span = log->ViewLast - log->ViewFirst;
    const int32_t step = log->Decimation;

    Drag(At(0.8, 0.5), At(0.2, 0.5), Qt::RightButton);  // moves the view later in time
    EXPECT_NEAR(log->ViewFirst, top.First + 0.6 * span, 3);
    EXPECT_NEAR(log->ViewLast - log->ViewFirst, span, 2);
    EXPECT_EQ(log->Decimation, step);
    EXPECT_EQ(log->ViewStack[2].First, top.First);
    const int32_t centre = (log->ViewFirst + log->ViewLast) / 2;
    EXPECT_EQ(log->ViewStack[1].First, centre - (below.Last - below.First) / 2);
    EXPECT_EQ(log->ViewStack[1].LeftMin, below.LeftMin);
    EXPECT_DOUBLE_EQ(view->TimeAxis()->min(), log->TimeAxisMin);

    // "+/-": zoom on the right button, pan on the left.
    view->SetZoomOnRightButton(true);
    const int32_t before = log->ViewFirst;
    Drag(At(0.3, 0.5), At(0.6, 0.5), Qt::LeftButton);
    EXPECT_LT(log->ViewFirst, before);
    EXPECT_EQ(log->ViewStack.size(), 3u);
    Drag(At(0.3, 0.2), At(0.6, 0.8), Qt::RightButton);
    EXPECT_EQ(log->ViewStack.size(), 4u);
}

TEST_F(LogChartWidgetFixture, PanModeHoldsUntilTheNextPressAndReCentresTheEntryBelowTheTop) {
    Fill(30000);
    Drag(At(0.1, 0.1), At(0.5, 0.9));
    Drag(At(0.4, 0.1), At(0.5, 0.9));
    ASSERT_EQ(log->ViewStack.size(), 3u);
    const TZoomBufer below = log->ViewStack[1];
    const int32_t width = below.Last - below.First;
    const int32_t centre = (log->ViewFirst + log->ViewLast) / 2;
    ASSERT_NE(below.First, centre - width / 2);

    // A left click clears pan mode: moves afterwards leave the stack alone.
    Drag(At(0.3, 0.3), At(0.3, 0.3));
    Move(At(0.35, 0.4));
    EXPECT_EQ(log->ViewStack[1].First, below.First);

    // A right click without a drag sets it: a later move without a button re-centres.
    Mouse(QEvent::MouseButtonPress, At(0.3, 0.3), Qt::RightButton, Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, At(0.3, 0.3), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(log->ViewStack[1].First, below.First);
    Move(At(0.35, 0.4));
    EXPECT_EQ(log->ViewStack[1].First, centre - width / 2);
    EXPECT_EQ(log->ViewStack[1].Last, centre + width / 2);
    EXPECT_EQ(log->ViewStack.size(), 3u);

    // With zoom on the right button every press sets it, a zoom drag too.
    view->SetZoomOnRightButton(true);
    const TZoomBufer top = log->ViewStack[2];
    Drag(At(0.2, 0.2), At(0.6, 0.8), Qt::RightButton);
    ASSERT_EQ(log->ViewStack.size(), 4u);
    EXPECT_EQ(log->ViewStack[2].First, top.First);
    Move(At(0.35, 0.4));
    const int32_t newCentre = (log->ViewFirst + log->ViewLast) / 2;
    EXPECT_EQ(log->ViewStack[2].First, newCentre - (top.Last - top.First) / 2);
}

TEST_F(LogChartWidgetFixture, AHiddenTabCurveIsNotGrabbed) {
    Fill(3000);
    log->MafLimit = 10;
    view->SeriesButton(3)->click();
    ASSERT_FALSE(view->Series(3)->isVisible());
    const int i = static_cast<int>(log->DrawnCurves[3].Y.size() / 2);
    const QPointF p = PointPixel(3, i);
    const QPointF press(std::round(p.x()), std::round(p.y()));
    const int history = table->HistoryCount;
    const std::vector<int> before = table->Tab1;
    Drag(press, press + QPointF(0, -60));
    EXPECT_EQ(table->HistoryCount, history);
    EXPECT_EQ(table->Tab1, before);
}

TEST_F(LogChartWidgetFixture, AGrabbedTabCurveIsEditedInsteadOfZoomed) {
    Fill(3000);
    log->MafLimit = 10;
    // A point where "Tab" is level, so that the press's pixel finds the same height.
    const std::vector<double>& tab = log->DrawnCurves[3].Y;
    int i = static_cast<int>(tab.size() / 2);
    while (i + 2 < static_cast<int>(tab.size()) && (tab[i - 1] != tab[i] || tab[i + 1] != tab[i]))
        ++i;
    const QPointF p = PointPixel(3, i);
    const QPointF press(std::round(p.x()), std::round(p.y()) + 4);
    const LogCurve& mafCurve = log->DrawnCurves[0];
    const int maf = static_cast<int>(
        mafCurve.Y[Log::NearestPointByTime(mafCurve.X, canvas->TimeAt(press.x()))]);

    // Four pixels below the curve grabs it; dragging edits the table, sideways too.
    Mouse(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    const QPointF up = press + QPointF(0, -60);
    Mouse(QEvent::MouseMove, up, Qt::NoButton, Qt::LeftButton);
    const int edited = table->Tab1[maf];
    EXPECT_EQ(edited, std::clamp<int>(std::lrint(canvas->ValueAt(up.y())), 0, 255));
    EXPECT_GT(edited, maf / 2);
    const int history = table->HistoryCount;
    Mouse(QEvent::MouseMove, up + QPointF(80, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(table->Tab1[maf], edited);
    EXPECT_EQ(table->HistoryCount, history + 1);  // every move sets the point again
    Mouse(QEvent::MouseButtonRelease, up, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(log->ViewStack.size(), 1u);
    EXPECT_EQ(log->DrawnCurves[3].Y[i], edited);  // the curve follows

    // Five pixels away: an ordinary zoom.
    const QPointF far = press + QPointF(0, -4 - 5);
    Drag(far, far + QPointF(60, 60));
    EXPECT_EQ(log->ViewStack.size(), 2u);
    EXPECT_EQ(table->Tab1[maf], edited);
}

TEST_F(LogChartWidgetFixture, AltDragsAndDoubleClicksEditOutsideTheCurve) {
    Fill(3000);
    log->MafLimit = 10;
    const QPointF press = At(0.5, 0.5);
    const double t = canvas->TimeAt(press.x());
    const LogCurve& mafCurve = log->DrawnCurves[0];
    const int maf = static_cast<int>(mafCurve.Y[Log::NearestPointByTime(mafCurve.X, t)]);
    ASSERT_GT(maf, 10);

    ModifierState::Instance().SetSticky(Modifier::Alt, true);  // the on-screen "+Alt"
    Drag(press, press + QPointF(0, -40));
    ModifierState::Instance().SetSticky(Modifier::Alt, false);
    EXPECT_EQ(log->ViewStack.size(), 1u);
    EXPECT_EQ(table->Tab1[maf], std::lrint(canvas->ValueAt(press.y() - 40)));

    const QPointF low = At(0.5, 0.95);
    DoubleClick(low);
    EXPECT_EQ(table->Tab1[maf], std::clamp<long>(std::lrint(canvas->ValueAt(low.y())), 0, 255));

    const int before = table->Tab1[maf];
    const int history = table->HistoryCount;
    DoubleClick(Plot().topLeft() - QPointF(20, 0));  // left of the plotting area
    EXPECT_EQ(table->Tab1[maf], before);
    EXPECT_EQ(table->HistoryCount, history);
    EXPECT_TRUE(messages.Exceptions.isEmpty());
}

// Shift, held on the keyboard or by the log page's "+Shift", makes the edited point an anchor.
TEST_F(LogChartWidgetFixture, EditsWithShiftMakeThePointAnAnchor) {
    Fill(3000);
    const QPointF press = At(0.5, 0.5);
    const LogCurve& mafCurve = log->DrawnCurves[0];
    const int maf = static_cast<int>(
        mafCurve.Y[Log::NearestPointByTime(mafCurve.X, canvas->TimeAt(press.x()))]);
    ASSERT_GT(maf, log->MafLimit);

    Drag(press, press + QPointF(0, -40), Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(table->Tab1Marks[maf], kMarked);
    DoubleClick(press);
    EXPECT_EQ(table->Tab1Marks[maf], 0);
    ModifierState::Instance().SetSticky(Modifier::Shift, true);
    DoubleClick(press);
    EXPECT_EQ(table->Tab1Marks[maf], kMarked);
}

TEST_F(LogChartWidgetFixture, HintsNameTheCurveUnderTheCursor) {
    Fill(3000);
    const int i = 25;  // row 150: idle, "MAF" well apart from the other curves
    const QPointF p = PointPixel(0, i);
    Move(QPointF(std::round(p.x()), std::round(p.y())));
    const QString expect = QString("MAF=%1\nO2=%2\n%3")
                               .arg(log->DrawnCurves[0].Y[i])
                               .arg(log->DrawnCurves[7].Y[i])
                               .arg(log->StepText);
    EXPECT_EQ(view->HintText(), expect);
    Move(At(0.5, 0.02));  // high above every curve
    EXPECT_EQ(view->HintText(), "");
}

// The hint stands 50 pixels left of and 80 above the cursor. It stays while the cursor rests
// and follows every move, also one that keeps its place on a curve (along the "MAFLimit" line,
// above every curve). On the line it tells the "O2" curve's value at the cursor's time.
TEST_F(LogChartWidgetFixture, TheHintStaysWhileTheCursorRestsAndFollowsEveryMove) {
    Fill(3000);
    log->SetMafLimit(250);
    Settle();
    const QPointF line = canvas->PixelOf(canvas->TimeAt(At(0.2, 0).x()), 250);
    const QPoint over(static_cast<int>(std::round(line.x())),
                      static_cast<int>(std::round(line.y())));
    const LogCurve& o2 = log->DrawnCurves[7];
    const auto textAt = [&](QPoint cursor) {
        const double o2Now = o2.Y[Log::NearestPointByTime(o2.X, canvas->TimeAt(cursor.x()))];
        return QString("MAFLimit=250\nO2=%1\n%2").arg(o2Now).arg(log->StepText);
    };
    ASSERT_NE(textAt(over), QString("MAFLimit=250\nO2=%1\n%2").arg(o2.Y[0]).arg(log->StepText));
    const auto expectShownAt = [&](QPoint cursor) {
        const QLabel* hint = ShownHint();
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->text(), textAt(cursor));
        EXPECT_EQ(view->HintText(), textAt(cursor));
        EXPECT_EQ(hint->pos(), viewport->mapToGlobal(cursor) - QPoint(50, 80));
    };
    Move(over);
    expectShownAt(over);
    RestCursor(viewport, over);
    expectShownAt(over);
    Move(over + QPoint(5, 1));
    expectShownAt(over + QPoint(5, 1));
    Move(At(0.5, 0.02));  // above the line: no point under the cursor
    EXPECT_EQ(ShownHint(), nullptr);
}

// A press shows its point's value and the step 50 pixels left of and above the press, wherever
// the mouse moved last. A drag-edit of the "Tab" curve then tells the value it sets, in the same
// form, at the same offset from the cursor as it moves; the release puts the hint away.
TEST_F(LogChartWidgetFixture, APressHintStandsAtThePressAndADragTellsTheValueSet) {
    Fill(3000);
    log->MafLimit = 10;
    const int i = 25;  // row 150: idle
    const QPointF p = PointPixel(3, i);
    const QPointF press(std::round(p.x()), std::round(p.y()));
    Move(At(0.5, 0.5));
    Mouse(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    const auto expectShown = [this](QPointF cursor, const QString& text) {
        const QLabel* hint = ShownHint();
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->text(), text);
        EXPECT_EQ(hint->pos(), viewport->mapToGlobal(cursor.toPoint()) - QPoint(50, 50));
    };
    expectShown(press, QString("%1  %2").arg(log->DrawnCurves[3].Y[i]).arg(log->StepText));

    const LogCurve& mafCurve = log->DrawnCurves[0];
    const int maf = static_cast<int>(mafCurve.Y[i]);
    ASSERT_GT(maf, log->MafLimit);
    for (const QPointF to : {press + QPointF(0, -60), press + QPointF(80, -90)}) {
        Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        expectShown(to, QString("%1  %2").arg(table->Tab1[maf]).arg(log->StepText));
        EXPECT_EQ(table->Tab1[maf], std::lrint(canvas->ValueAt(to.y())));
    }
    Mouse(QEvent::MouseButtonRelease, press, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(ShownHint(), nullptr);
}

// When the curves change under a resting hint without the user's mouse or keys (a table changed
// and the chart refreshed, a log loaded or a run ended), the hint tells the point under the
// cursor now, or goes.
TEST_F(LogChartWidgetFixture, ARestingHintTellsTheCurvesAsTheyChange) {
    Fill(3000);
    const int i = 25;
    const QPointF p = PointPixel(3, i);
    const QPointF over(std::round(p.x()), std::round(p.y()));
    Move(over);
    ASSERT_NE(ShownHint(), nullptr);
    const int maf = static_cast<int>(log->DrawnCurves[0].Y[i]);
    table->Tab1[maf] += 1;  // a pixel or two: still under the cursor
    log->RefreshChart();
    ASSERT_NE(ShownHint(), nullptr);
    EXPECT_EQ(ShownHint()->text(), QString("Tab=%1\nO2=%2\n%3")
                                       .arg(table->Tab1[maf])
                                       .arg(log->DrawnCurves[7].Y[i])
                                       .arg(log->StepText));
    EXPECT_EQ(ShownHint()->text(), view->HintText());
    log->Clear();  // a log too short to draw
    log->RefreshChart();
    EXPECT_EQ(ShownHint(), nullptr);
    EXPECT_EQ(view->HintText(), "");
}

// A log too short to draw, loaded after a long one: no point of the long one stays on any
// curve, and the gestures, with nothing drawn, change no table point.
TEST_F(LogChartWidgetFixture, AShortLogLoadedAfterALongOneShowsNoneOfItsCurves) {
    QTemporaryDir dir;
    const QString path = dir.filePath("short.log");
    {
        Log shortLog(nullptr, nullptr, nullptr);
        for (int r = 0; r < 50; ++r) shortLog.AppendRow(SyntheticRow(r));
        shortLog.SaveToFile(path);
    }
    Fill(3000);
    const QPointF onTab = PointPixel(3, 100);
    log->LoadFromFile(path);
    Settle();
    ASSERT_TRUE(messages.Shown.isEmpty());
    ASSERT_EQ(log->Rows(), 50);
    for (int s = 0; s < kLogSeriesCount; ++s)
        EXPECT_EQ(view->Series(s)->count(), 0) << view->Series(s)->name().toStdString();
    const std::vector<int> before = table->Tab1;
    DoubleClick(onTab);
    Drag(onTab, onTab + QPointF(0, -40));
    Move(onTab);
    EXPECT_EQ(table->Tab1, before);
    EXPECT_EQ(table->HistoryCount, 0);
    EXPECT_EQ(view->HintText(), "");
}

TEST_F(LogChartWidgetFixture, ButtonsHideLeftOfTheirColumnAndShowAtTheFirstButtonsHeight) {
    Fill(2000);
    QToolButton* first = view->SeriesButton(0);
    const QPoint column = first->geometry().center();
    Move(QPointF(column.x() - 60, column.y()));
    for (int b = 0; b < kLogSeriesButtons; ++b) EXPECT_TRUE(view->SeriesButton(b)->isHidden());
    Move(QPointF(column.x(), first->geometry().bottom() + 40));  // below the first: no change
    EXPECT_TRUE(view->SeriesButton(5)->isHidden());
    Move(QPointF(column.x(), column.y()));
    for (int b = 0; b < kLogSeriesButtons; ++b) EXPECT_FALSE(view->SeriesButton(b)->isHidden());
}

TEST_F(LogChartWidgetFixture, NothingReactsBeforeTheLogWasDrawn) {
    Drag(At(0.2, 0.2), At(0.6, 0.6));
    DoubleClick(At(0.5, 0.5));
    EXPECT_TRUE(log->ViewStack.empty());
    EXPECT_EQ(table->HistoryCount, 0);
    EXPECT_EQ(view->Series(0)->count(), 0);
}

TEST_F(LogChartWidgetFixture, AnimatedZoomEndsOnTheDraggedView) {
    Fill(30000);
    view->SetZoomAnimationSteps(5);
    const QPointF a = At(0.2, 0.1);
    const QPointF b = At(0.6, 0.9);
    const int32_t first = Log::TimeToRow(canvas->TimeAt(a.x()));
    Mouse(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(log->ViewStack.size(), 1u);  // still moving
    // Five redraws of 30000 rows: a loaded machine under the sanitizers takes its time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (log->ViewStack.size() < 2 && std::chrono::steady_clock::now() < until)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(log->ViewStack.size(), 2u);
    EXPECT_EQ(log->ViewFirst, first);
    EXPECT_EQ(log->ViewLast, Log::TimeToRow(log->TimeAxisMax));
    EXPECT_DOUBLE_EQ(view->TimeAxis()->min(), log->TimeAxisMin);
    EXPECT_DOUBLE_EQ(view->ValueAxis()->max(), log->ViewStack.back().LeftMax);
}

TEST_F(LogChartWidgetFixture, ScreenshotOfADrive) {
    view->resize(1280, 720);
    Fill(6000);
    log->SetMafLimit(30);
    log->SetO2Reference(147);
    view->SetAxisTitles("Signal Level", "Time");
    Settle();
    const QImage image = view->grab().toImage();
    const QString path = QDir::tempPath() + "/log_chart.png";
    ASSERT_TRUE(image.save(path));
    // Black ground, the "MAF" curve drawn in its colour somewhere.
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::black));
    int mafPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            mafPixels +=
                std::abs(c.red() - 0x0F) + std::abs(c.green() - 0xC4) + std::abs(c.blue() - 0xFF) <
                40;
        }
    }
    EXPECT_GT(mafPixels, 500);
}

}  // namespace
