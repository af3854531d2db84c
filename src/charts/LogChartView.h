#pragma once
// The log page's chart: the log's 17 curves against time, the 14 toggle buttons over its right
// edge, rectangle zoom and un-zoom on the log's view stack, pan, value hints and edits of the
// main table from the "Tab" curve.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <vector>

#include "charts/ZoomChartView.h"
#include "common/ModifierKeys.h"
#include "log/ILogView.h"

class Log;
class QChart;
class QLineSeries;
class QValueAxis;
class QCategoryAxis;
class QToolButton;
class LogChartView;

// The chart area with the log's mouse handling on the shared zoom and pan engine: the zoom
// rectangle (a drag to the left un-zooms) and pan follow the log's view stack; hints, grabbing
// the "Tab" curve, double-click edits and the showing and hiding of the toggle buttons.
class LogChartCanvas : public ZoomChartView {
    Q_OBJECT

public:
    LogChartCanvas(LogChartView* owner, QChart* chart);

    void SetLog(Log* log);
    void SetButtons(const std::vector<QToolButton*>& buttons);
    void ShowSeriesButtons(bool hide);

    // Pixels to times and values.
    double TimeAt(double x) const { return ValueX(x); }
    double ValueAt(double y) const { return ValueY(y); }

protected:
    bool AcceptsGestures() const override;
    void ChartPress(QMouseEvent* e) override;
    void ChartMove(QMouseEvent* e) override;
    void ChartDoubleClick(QMouseEvent* e) override;
    void ChartZoomed() override;
    void ChartUndoZoom() override;
    QString HintAt(QPointF at) const override;
    void resizeEvent(QResizeEvent* e) override;

private:
    struct Offsets {
        double Dx = 10000;
        double Dy = 10000;
    };

    Offsets FindNearestPoint(int series, QPointF pos) const;
    int HitPoint(int series, QPointF pos) const;
    bool PointUnderCursor(QPointF pos, int& series, int& index) const;
    // The press or the move hint at pos, shown at its offset; put away with no point under it.
    void TellHint(QPointF pos, bool press);
    QString HintTextAt(QPointF pos, bool press) const;
    void FollowButtons(QPointF pos, Qt::MouseButtons held);
    // An edit with the modifiers its mouse event found held.
    void DragEdit(QPointF pos, ModifierKeys keys);
    bool EditAt(double time, double value, ModifierKeys keys);
    void PlaceButtons();

    LogChartView* owner_;
    QPointer<Log> log_;  // the log may be freed before the chart
    std::vector<QToolButton*> buttons_;

    // The last press on the chart.
    QPoint mouseDown_;
    bool curveGrabbed_ = false;
    // Set by a press of the right button, or by any press while zoom is on the right button;
    // until the next press every move re-reads the view from the axes.
    bool panMode_ = false;
    // The hint on show is a press's (and an edit's) rather than a move's.
    bool pressHint_ = false;
};

class LogChartView : public QWidget, public ILogView {
    Q_OBJECT

public:
    explicit LogChartView(QWidget* parent = nullptr);
    ~LogChartView() override;

    // Binds the log (with its main table already set in Log::Table, or set later) and builds
    // the chart: axes, the 17 series, the 14 toggle buttons and the zoom settings.
    void Bind(Log* log);
    // The language switch: the value axis's title, then the time axis's.
    void SetAxisTitles(const QString& valueTitle, const QString& timeTitle);
    // The "+/-" switch: zoom on the right button and pan on the left, or the other way.
    void SetZoomOnRightButton(bool right);
    bool ZoomOnRightButton() const;
    // Steps of the zoom animation; 0 zooms at once.
    void SetZoomAnimationSteps(int steps);

    QChart* Chart() const { return chart_; }
    // The chart area; the window's own buttons on the chart go here.
    LogChartCanvas* ChartArea() const { return canvas_; }
    QLineSeries* Series(int index) const;
    QToolButton* SeriesButton(int index) const;
    QValueAxis* TimeAxis() const;
    QValueAxis* ValueAxis() const { return valueAxis_; }
    QString HintText() const;

    // ILogView.
    void SetAxisRanges(double timeMin, double timeMax, double valueMin, double valueMax) override;
    void AssignCurves(const std::vector<LogCurve>& curves) override;
    void ShowAxisTitles(const QString& valueTitle, const QString& timeTitle) override;
    void ShowSeries(int series, bool shown) override;
    void ShowMafMarkers(bool shown) override;

private:
    void StyleChart();
    void CreateAxes();
    void CreateSeries();
    void CreateButtons();
    void UpdateTimeLabels();

    QChart* chart_;
    LogChartCanvas* canvas_;
    QCategoryAxis* timeAxis_ = nullptr;
    QValueAxis* valueAxis_ = nullptr;
    std::array<QLineSeries*, kLogSeriesCount> series_{};
    std::vector<QToolButton*> buttons_;
    QPointer<Log> log_;
    bool updatingLabels_ = false;
};
