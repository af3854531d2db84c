// A chart's value hint on a real X display: the pointer goes through it to the chart under it, at
// its first show and when shown again, and near the screen's top edge it stands clear of the
// cursor, on the screen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "GuiSupport.h"
#include "Timeouts.h"
#include "XDisplay.h"
#include "charts/ChartHint.h"
#include "charts/TableChartView.h"
#include "link/Vorkabroadcaster.h"

namespace {

#if QT_CONFIG(xcb)

const char* const kChartHintProbe = "VORKA_X11_CHART_HINT_PROBE";

xcb_connection_t* Connection() {
    return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// The native window a widget's window stands on now: the widget's own id can be stale once the
// platform has made the window anew.
xcb_window_t NativeWindow(const QWidget& widget) {
    return static_cast<xcb_window_t>(widget.windowHandle()->winId());
}

bool Viewable(xcb_window_t window) {
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        Connection(), xcb_get_window_attributes(Connection(), window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

// Serves events until both windows are mapped on the display.
bool ShownOnTheDisplay(const QWidget& chart, const QWidget& hint) {
    return ServeEventsUntil(
        [&] { return Viewable(NativeWindow(chart)) && Viewable(NativeWindow(hint)); }, kPatience);
}

// The windows that hold the pointer, from the root's child down.
std::vector<xcb_window_t> WindowsUnderThePointer(xcb_window_t root) {
    std::vector<xcb_window_t> chain;
    for (xcb_window_t window = root; window != XCB_WINDOW_NONE;) {
        xcb_query_pointer_reply_t* reply =
            xcb_query_pointer_reply(Connection(), xcb_query_pointer(Connection(), window), nullptr);
        window = reply ? reply->child : xcb_window_t{XCB_WINDOW_NONE};
        std::free(reply);
        if (window != XCB_WINDOW_NONE) chain.push_back(window);
    }
    return chain;
}

// Puts the pointer on the middle of the hint's native window and tells which window then takes
// it: "the chart" under the hint, "the hint" itself or "another window".
const char* WhatThePointerReaches(const QWidget& chart, const QWidget& hint) {
    const xcb_window_t window = NativeWindow(hint);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(Connection(), xcb_get_geometry(Connection(), window), nullptr);
    if (!geometry) return "no hint window";
    const xcb_window_t root = geometry->root;
    xcb_translate_coordinates_reply_t* middle = xcb_translate_coordinates_reply(
        Connection(),
        xcb_translate_coordinates(Connection(), window, root, geometry->width / 2,
                                  geometry->height / 2),
        nullptr);
    std::free(geometry);
    if (!middle) return "no hint window";
    xcb_warp_pointer(Connection(), XCB_WINDOW_NONE, root, 0, 0, 0, 0, middle->dst_x, middle->dst_y);
    std::free(middle);
    xcb_flush(Connection());
    const std::vector<xcb_window_t> under = WindowsUnderThePointer(root);
    const auto holds = [&](xcb_window_t w) {
        return std::find(under.begin(), under.end(), w) != under.end();
    };
    if (holds(window)) return "the hint";
    return holds(NativeWindow(chart)) ? "the chart" : "another window";
}

void PrintWhereThePointerGoes(const char* when, const QWidget& chart, const QWidget& hint) {
    if (!ShownOnTheDisplay(chart, hint))
        std::printf("%s: not shown\n", when);
    else
        std::printf("%s: the pointer reaches %s\n", when, WhatThePointerReaches(chart, hint));
}

// The hint shown for a cursor 10 pixels below the screen's top edge over a chart at that edge.
void PrintAtTheTopEdge(QWidget& chart, ChartHint& hint, QPoint offset) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    chart.move(chart.x(), screen.top());
    const QPoint cursor(chart.x() + chart.width() / 2, screen.top() + 10);
    hint.ShowAt("MAF=100  OUT=120", cursor, offset);
    if (!ShownOnTheDisplay(chart, hint)) {
        std::printf("top edge, offset %d,%d: not shown\n", offset.x(), offset.y());
        return;
    }
    const QRect r = hint.frameGeometry();
    std::printf(
        "top edge, offset %d,%d: covers the cursor %d, on the screen %d (hint %d,%d %dx%d)\n",
        offset.x(), offset.y(), r.contains(cursor) ? 1 : 0, screen.contains(r) ? 1 : 0, r.x(),
        r.y(), r.width(), r.height());
}

// A table chart on the display, the pointer brought over one of its points: the hint comes with
// the pointer's own motion, stays through a rest with whatever the toolkit sends meanwhile (its
// tool-tip event, enter and leave), and goes when the window moves.
void PrintAtRestOnATableChart() {
    TVorkaBroadcaster bus;
    Table table{&bus};
    TableChartView view;
    view.setGeometry(100, 100, 700, 450);
    view.Bind(&table);
    table.InitChart(&view, true);
    std::fill(table.Tab1.begin(), table.Tab1.begin() + kCodes, 120);
    table.Redraw();
    view.show();
    ServeEventsUntil([&] { return Viewable(NativeWindow(view)); }, kPatience);
    TableChartArea* area = view.ChartArea();
    const QPoint over = area->viewport()->mapToGlobal(area->ValueToPixel(100, 120));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
    xcb_warp_pointer(Connection(), XCB_WINDOW_NONE, root, 0, 0, 0, 0, 5, 5);
    xcb_warp_pointer(Connection(), XCB_WINDOW_NONE, root, 0, 0, 0, 0, over.x(), over.y());
    xcb_flush(Connection());
    const auto shown = [] {
        const QLabel* hint = ShownHint();
        return hint && Viewable(NativeWindow(*hint));
    };
    std::printf("hover: shown %d\n", ServeEventsUntil(shown, kPatience) ? 1 : 0);
    ServeEventsUntil([] { return false; }, std::chrono::milliseconds(1500));  // the rest
    std::printf("after a rest: shown %d, text %s\n", shown() ? 1 : 0,
                ShownHint() ? qPrintable(ShownHint()->text()) : "none");
    view.move(view.pos() + QPoint(30, 40));
    std::printf("window moved: gone %d\n",
                ServeEventsUntil([] { return ShownHint() == nullptr; }, kPatience) ? 1 : 0);
}

// In a child of this program started on the X11 platform: shows a hint over a stand-in chart and
// prints where the pointer put on it goes, at its first show and when shown again, then where it
// stands near the screen's top edge. It ends the program before any test runs.
class X11ChartHintProbe : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty(kChartHintProbe)) return;
        EnsureGuiApplication();
        if (!qApp->nativeInterface<QNativeInterface::QX11Application>()) std::_Exit(2);
        QWidget chart;
        chart.setGeometry(100, 100, 400, 300);
        chart.show();
        ChartHint hint(&chart, &chart);
        const QString text = "MAF=100  OUT=120";
        const QPoint cursor = chart.mapToGlobal(QPoint(200, 200));
        hint.ShowAt(text, cursor, QPoint(-50, -50));
        PrintWhereThePointerGoes("first show", chart, hint);
        hint.hide();
        hint.ShowAt(text, cursor, QPoint(-50, -50));
        PrintWhereThePointerGoes("shown again", chart, hint);
        PrintAtTheTopEdge(chart, hint, QPoint(-50, -80));
        PrintAtTheTopEdge(chart, hint, QPoint(-50, -50));
        hint.hide();
        PrintAtRestOnATableChart();
        std::fflush(stdout);
        std::_Exit(0);
    }
};

[[maybe_unused]] const auto* const kProbe =
    ::testing::AddGlobalTestEnvironment(new X11ChartHintProbe);

#endif

// The hint lets the pointer through to the chart, at its first show and when shown again; at the
// screen's top edge, where its offset would take it off the screen, it stands below the cursor,
// not over it, and stays on the screen. Over a table chart it stays while the pointer rests and
// goes when the window moves.
TEST(ChartHintX11, TakesNoPointerInputAndNeverCoversTheCursor) {
#if QT_CONFIG(xcb)
    EnsureGuiApplication();
    QString output;
    ASSERT_NO_FATAL_FAILURE(RunProbe(kChartHintProbe, "ChartHintX11.*", output));
    // Each line is found by its words before the colon; the top edge's lines end with where the
    // hint stood.
    const char* const expected[] = {
        "first show: the pointer reaches the chart",
        "shown again: the pointer reaches the chart",
        "top edge, offset -50,-80: covers the cursor 0, on the screen 1",
        "top edge, offset -50,-50: covers the cursor 0, on the screen 1",
        "hover: shown 1",
        "after a rest: shown 1, text MAF=100  OUT=120",
        "window moved: gone 1",
    };
    for (const char* line : expected)
        EXPECT_THAT(LineFrom(output, QString(line).section(':', 0, 0) + ':'),
                    ::testing::StartsWith(line));
#else
    GTEST_SKIP() << "Qt built without X11 support";
#endif
}

}  // namespace
