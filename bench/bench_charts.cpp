// Chart edits at screen pace, on the real widgets offscreen: one drag step on the table chart and
// one hover move on the dashboard, each with the events it causes and the repaint, against one
// paint of an empty chart of the same size measured in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "charts/DashboardChartView.h"
#include "charts/TableChartView.h"
#include "tables/Table_iat_ect_corr.h"

namespace {

using Clock = std::chrono::steady_clock;

const QSize kChartSize(1000, 640);

void EnsureApplication() {
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_charts";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int Paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++Paints;
        return QObject::eventFilter(watched, event);
    }
};

// Serves the events a change left behind until the widget has painted once more (a change that
// paints nothing gives up after a few rounds), then two rounds more for what the paint left, so
// that each measure starts on a quiet queue.
void ServeUntilPainted(const PaintCounter& counter, int before) {
    for (int round = 0; round < 20 && counter.Paints == before; ++round)
        QApplication::processEvents();
    QApplication::processEvents();
    QApplication::processEvents();
}

void Settle() {
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The baseline: an empty chart of the same size (no axes, no series), repainted whole.
class EmptyChart {
public:
    EmptyChart() : counter_(view_.viewport()) {
        view_.resize(kChartSize);
        view_.show();
        Settle();
    }
    double PaintMs() {
        const int before = counter_.Paints;
        const auto start = Clock::now();
        view_.viewport()->update();
        ServeUntilPainted(counter_, before);
        return Ms(Clock::now() - start);
    }

private:
    QChartView view_{new QChart};
    PaintCounter counter_;
};

// The working table, tuned, with learned points, bound to its table chart and its dashboard as
// in the window.
struct WorkingTable {
    WorkingTable() {
        for (int i = 0; i < kCodes; ++i)
            table.Tab1[i] = std::min(255, 20 + i * 3 / 4 + i * i / 600);
        for (int k = 0; k < kCells; ++k) {
            table.Tab1[kIatAt + k] = (k - 32) / 3;
            table.Tab1[kEctAt + k] = k < 20 ? 20 - k : 0;
        }
        tableView.resize(kChartSize);
        tableView.Bind(&table);
        table.InitChart(&tableView, true);
        dashboard.resize(kChartSize);
        dashboard.Bind(&table);
        for (int c : {40, 41, 42, 80, 120, 121, 160}) table.Trained[c] = table.Tab1[c];
        table.SetMaxMaf(230);
        table.SetMaxMafAnyway(190);
        table.SetCorrection(0, 110, 130, 3);
        table.SetLiveValues(125, 132, 0, 100, 160, 3, 251);
        table.Redraw();
    }
    Table table{nullptr};
    TableChartView tableView;
    DashboardChartView dashboard;
};

void SendMouse(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), QPointF(to->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(to, &e);
}

// The median of a run of empty-chart paints, each measured on a quiet queue.
std::vector<double> EmptyPaints(EmptyChart& empty, int count) {
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) ms.push_back(empty.PaintMs());
    return ms;
}

// Times each step with the events and the repaint it causes, and reports the mean and the
// worst step against the median paint of an empty chart, measured in runs before and after
// the steps (a run of paints in a row: the quickest an empty chart gets).
template <class Step>
void MeasureSteps(benchmark::State& state, const PaintCounter& counter, Step step) {
    EmptyChart empty;
    std::vector<double> emptyMs = EmptyPaints(empty, 100);
    double total = 0, worst = 0;
    int64_t paints = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const int before = counter.Paints;
        const auto start = Clock::now();
        step(n);
        ServeUntilPainted(counter, before);
        const double ms = Ms(Clock::now() - start);
        state.SetIterationTime(ms / 1000);
        paints += counter.Paints - before;
        total += ms;
        worst = std::max(worst, ms);
        ++n;
    }
    if (n == 0) return;
    const std::vector<double> after = EmptyPaints(empty, 100);
    emptyMs.insert(emptyMs.end(), after.begin(), after.end());
    std::nth_element(emptyMs.begin(), emptyMs.begin() + emptyMs.size() / 2, emptyMs.end());
    const double baseline = emptyMs[emptyMs.size() / 2];
    state.counters["step_ms"] = total / n;
    state.counters["worst_step_ms"] = worst;
    state.counters["empty_paint_ms"] = baseline;
    state.counters["ratio_to_empty"] = total / n / baseline;
    state.counters["worst_ratio_to_empty"] = worst / baseline;
    state.counters["paints_per_step"] = static_cast<double>(paints) / n;
}

void BM_EmptyChartPaint(benchmark::State& state) {
    EnsureApplication();
    EmptyChart empty;
    for (auto _ : state) state.SetIterationTime(empty.PaintMs() / 1000);
}
BENCHMARK(BM_EmptyChartPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

// A drag on the "Tab1" curve: the point follows the mouse up and down by 24 pixels, so each
// step changes its value; one history entry per step.
void BM_TableDragStep(benchmark::State& state) {
    EnsureApplication();
    WorkingTable w;
    TableChartArea* area = w.tableView.ChartArea();
    w.tableView.show();
    Settle();
    QWidget* viewport = area->viewport();
    PaintCounter counter(viewport);
    const int code = 128;
    const QPoint press = area->ValueToPixel(code, w.table.Tab1[code]);
    SendMouse(viewport, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    Settle();
    MeasureSteps(state, counter, [&](int64_t n) {
        const QPoint to = press + QPoint(0, n % 2 == 0 ? -12 : 12);
        SendMouse(viewport, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    });
    SendMouse(viewport, QEvent::MouseButtonRelease, press, Qt::LeftButton, Qt::NoButton);
}
BENCHMARK(BM_TableDragStep)->UseManualTime()->Unit(benchmark::kMillisecond);

// The mouse moving over the dashboard without a button: the cross-hair follows it.
void BM_DashboardHoverMove(benchmark::State& state) {
    EnsureApplication();
    WorkingTable w;
    DashboardChartArea* area = w.dashboard.ChartArea();
    w.dashboard.show();
    Settle();
    QWidget* viewport = area->viewport();
    PaintCounter counter(viewport);
    MeasureSteps(state, counter, [&](int64_t n) {
        const int code = 20 + static_cast<int>(n % 200);
        const QPoint to = area->ValueToPixel(code, 150 + static_cast<int>(n % 7));
        SendMouse(viewport, QEvent::MouseMove, to, Qt::NoButton, Qt::NoButton);
    });
}
BENCHMARK(BM_DashboardHoverMove)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
