#pragma once
// A chart over the airflow codes, as the table and dashboard charts draw it: the left axis
// -30..300 over the bottom axis 0..300, a white-to-colour-to-white background, line series on
// both axes, and the zoom and pan of the shared engine. The background and the grid change only
// with the axes, the size and the colour: they are drawn once into a cached picture, so that a
// repaint after an edit costs little more than the curves.
#include <QColor>
#include <QLineSeries>
#include <QPoint>
#include <cstdint>

#include "charts/ZoomChartView.h"
#include "tables/ChartFrame.h"

class CodeChartView : public ZoomChartView {
    Q_OBJECT
public:
    explicit CodeChartView(QWidget* parent = nullptr);

    // The plot as currently zoomed, in the viewport's pixels.
    ChartFrame Frame() const;
    // The viewport pixel of a chart value (x on the bottom axis, y on the left axis).
    QPoint ValueToPixel(double x, double y) const;

    // A line series on both axes: title, colour as 0x00BBGGRR, pen width, point markers.
    QLineSeries* AddSeries(const QString& title, uint32_t colour, int width, bool markers);
    // The diameter of a series' point markers, drawn from one prepared circle each.
    static void SetMarkerSize(QLineSeries* series, int size);
    // The middle colour of the white-to-colour-to-white background.
    void SetGradientMiddle(const QColor& colour);
    QColor GradientMiddle() const { return gradientMiddle_; }
    // The axes back to their full ranges: -30..300 on the left, 0..300 at the bottom.
    void ResetAxes();

protected:
    void ChartUndoZoom() override { ResetAxes(); }
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    QColor gradientMiddle_;
};
