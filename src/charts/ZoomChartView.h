#pragma once
// A chart view with the interactions the program's charts share: a zoom rectangle that each
// press may allow or not, drawn with one mouse button and animated in ten steps; a rectangle
// drawn toward the upper left un-zooms; the other button pans. Subclasses get the mouse events
// through the Chart* hooks, each run so that no exception leaves the event handler.
#include <QChartView>
#include <QLineSeries>
#include <QPoint>
#include <QValueAxis>
#include <cstdint>

#include "tables/Table_iat_ect_corr.h"

class QRubberBand;
class QTimer;

class ZoomChartView : public QChartView {
    Q_OBJECT
public:
    explicit ZoomChartView(QWidget* parent = nullptr);

    QValueAxis* AxisX() const { return axisX_; }
    QValueAxis* AxisY() const { return axisY_; }
    // The plot as currently zoomed, in the viewport's pixels.
    ChartFrame Frame() const;
    // The viewport pixel of a chart value (x on the bottom axis, y on the left axis).
    QPoint ValueToPixel(double x, double y) const;

    // A line series on both axes: title, colour as 0x00BBGGRR, pen width, point markers.
    QLineSeries* AddSeries(const QString& title, uint32_t colour, int width, bool markers);
    // The middle colour (0x00BBGGRR) of the white-to-colour-to-white background.
    void SetGradientMiddle(uint32_t colour);
    uint32_t GradientMiddle() const { return gradientMiddle_; }
    // The axes back to their full ranges: -30..300 on the left, 0..300 at the bottom.
    void ResetAxes();

    // Zoom on the left button and pan on the right one, or the other way round.
    void SetZoomOnRightButton(bool right);
    bool ZoomOnRightButton() const { return zoomButton_ == Qt::RightButton; }
    Qt::MouseButton ZoomButton() const { return zoomButton_; }
    Qt::MouseButton PanButton() const;
    // Whether the gesture in progress may draw a zoom rectangle; each press decides.
    bool ZoomAllowed() const { return zoomAllowed_; }
    void SetZoomAllowed(bool allowed) { zoomAllowed_ = allowed; }
    // Zooms onto a rectangle of viewport pixels, animated in ten steps.
    void ZoomToPixels(const QRectF& rect);
    // Jumps to the end of a zoom animation in progress.
    void FinishZoom();
    // Un-zooms as a rectangle drawn toward the upper left does.
    void UndoZoom();

    static constexpr int kZoomSteps = 10;
    static constexpr int kMinZoomPixels = 5;

protected:
    virtual void ChartPress(QMouseEvent* event) { (void)event; }
    virtual void ChartMove(QMouseEvent* event) { (void)event; }
    virtual void ChartRelease(QMouseEvent* event) { (void)event; }
    virtual void ChartDoubleClick(QMouseEvent* event) { (void)event; }
    virtual void ChartUndoZoom() { ResetAxes(); }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void EndRectangle(QPoint to);
    void Pan(QPoint to);
    void ZoomStep();
    void UpdateTicks(QValueAxis* axis);

    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    uint32_t gradientMiddle_ = 0;
    Qt::MouseButton zoomButton_ = Qt::LeftButton;
    bool zoomAllowed_ = false;
    bool rubberOn_ = false;
    QPoint rubberFrom_;
    QRubberBand* rubber_ = nullptr;
    bool panning_ = false;
    QPoint panFrom_;
    QTimer* zoomTimer_ = nullptr;
    int zoomStep_ = 0;
    QRectF zoomFrom_;  // x: bottom axis range, y: left axis range
    QRectF zoomTo_;
};
