// The main window's start, from its construction to its first paint, with a full undo history
// of 32000 snapshots and with a one-snapshot history, in alternating rounds; the medians of the
// rounds and of their ratios. Runs on the
// offscreen platform unless another is set.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <vector>

#include "tables/Table_iat_ect_corr.h"
#include "ui/ProgramStyle.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

namespace {

QApplication& Application() {
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_startup";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);
        ApplyProgramStyle(*a);
        return a;
    }();
    return *app;
}

// A working folder whose history file holds the given number of snapshots.
void WriteHistory(const QString& folder, int snapshots) {
    Table t(nullptr);
    for (int i = 0; i < kCodes; ++i) t.Tab1[i] = i;
    for (int k = 0; k < snapshots; ++k) {
        t.Tab1[k % kCodes] = k % 200;
        t.PushHistory();
    }
    t.SaveHistory(QDir(folder).filePath(kHistoryFileName));
}

double Median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Notes the first paint that reaches the watched window or one of its children.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window) : window_(window) {}
    bool Seen() const { return seen_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_)
            seen_ = true;
        return false;
    }

private:
    QWidget* window_;
    bool seen_ = false;
};

// Milliseconds from the window's construction (its start-up included) to its first paint, in
// the current folder, the way the program's entry builds it.
double StartToFirstPaint(QApplication& app) {
    QElapsedTimer timer;
    timer.start();
    auto form = std::make_unique<TForm1>();
    form->AttachProgressWindow(new TForm2(form.get()));
    new TCalibrationOverlayForm(form.get());
    FirstPaint paint(form.get());
    app.installEventFilter(&paint);
    form->show();
    while (!paint.Seen()) app.processEvents(QEventLoop::AllEvents);
    const double ms = timer.nsecsElapsed() / 1e6;
    app.removeEventFilter(&paint);
    form.reset();
    app.processEvents();
    return ms;
}

void BM_StartToFirstPaint(benchmark::State& state) {
    QApplication& app = Application();
    QTemporaryDir full, one;
    WriteHistory(full.path(), kHistoryMax);
    WriteHistory(one.path(), 1);
    const QString previous = QDir::currentPath();
    std::vector<double> oneMs, fullMs, ratios;
    for (auto _ : state) {
        QDir::setCurrent(one.path());
        oneMs.push_back(StartToFirstPaint(app));
        QDir::setCurrent(full.path());
        fullMs.push_back(StartToFirstPaint(app));
        ratios.push_back(fullMs.back() / oneMs.back());
        state.SetIterationTime((oneMs.back() + fullMs.back()) / 1e3);
    }
    QDir::setCurrent(previous);
    state.counters["one_snapshot_ms"] = Median(oneMs);
    state.counters["full_history_ms"] = Median(fullMs);
    state.counters["full_over_one_median"] = Median(ratios);
    state.counters["full_over_one_worst"] = *std::max_element(ratios.begin(), ratios.end());
}
BENCHMARK(BM_StartToFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace
