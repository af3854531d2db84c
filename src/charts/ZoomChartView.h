#pragma once
// The zoom and pan engine of every chart of the program. A zoom rectangle, drawn with one mouse
// button, that each press may allow or not, animated over a number of steps; one drag direction
// un-zooms instead; the other button pans. Subclasses get the mouse events through the Chart*
// hooks, each run so that no exception leaves the event handler.
#include <QChartView>
#include <QPointF>
#include <QRectF>
#include <QValueAxis>

class ChartHint;
class QRubberBand;
class QTimer;

class ZoomChartView : public QChartView {
    Q_OBJECT
public:
    // Which finished rectangle un-zooms instead of zooming.
    enum class UnzoomDrag {
        UpLeft,    // only one drawn up and to the left
        Leftward,  // any drawn from right to left
    };

    ZoomChartView(QChart* chart, QWidget* parent = nullptr);

    // The axes the gestures work on: x at the bottom, y at the left.
    void SetAxes(QValueAxis* x, QValueAxis* y);
    QValueAxis* AxisX() const { return axisX_; }
    QValueAxis* AxisY() const { return axisY_; }
    // The plot as currently zoomed, in the viewport's pixels.
    QRectF PlotRect() const;
    // The axis values at a viewport pixel column and row, and the pixel of a pair of values.
    double ValueX(double px) const;
    double ValueY(double py) const;
    QPointF PixelOf(double x, double y) const;
    // Sets both axes; ranges that are not finite are ignored, empty ones get some length.
    void SetRanges(double xMin, double xMax, double yMin, double yMax);
    // Keeps the plot and its axis labels below a band of this height at the top of the view,
    // where the window puts buttons of its own.
    void KeepTopBandClear(int height);
    // Keeps the axis at about this many labels, 1, 2 or 5 times a power of ten apart, each
    // label with the decimals its step needs.
    static void KeepNiceTicks(QValueAxis* axis, int labels);

    // Zoom on the left button and pan on the right one, or the other way round.
    void SetZoomOnRightButton(bool right);
    bool ZoomOnRightButton() const { return zoomButton_ == Qt::RightButton; }
    Qt::MouseButton ZoomButton() const { return zoomButton_; }
    Qt::MouseButton PanButton() const;
    void SetUnzoomDrag(UnzoomDrag drag) { unzoomDrag_ = drag; }
    // Steps of the zoom animation; 1 or fewer zooms at once.
    void SetZoomSteps(int steps) { zoomSteps_ = steps; }
    // Whether the gesture in progress may draw a zoom rectangle; each press decides. Forbidding
    // it drops a rectangle being drawn.
    bool ZoomAllowed() const { return zoomAllowed_; }
    void SetZoomAllowed(bool allowed);
    // Zooms onto a rectangle of viewport pixels (within the plot), animated.
    void ZoomToPixels(const QRectF& rect);
    bool Zooming() const;
    // Jumps to the end of a zoom animation in progress, or drops it where it stands.
    void FinishZoom();
    void StopZoom();
    // Un-zooms as the un-zoom drag does.
    void UndoZoom();

    // The value hint, at an offset from the mouse cursor: shown at once, or when the cursor
    // comes to rest after a press (the style's tool-tip delay, while no other mouse event comes).
    // A hint on show follows the cursor on every move and stays while it rests. A chart that is
    // not on show only notes the text.
    void ShowHint(const QString& text, QPoint offset);
    void ShowHintOnRest(const QString& text, QPoint offset);
    void HideHint();
    // The curves have changed under the cursor: a hint on show or waiting tells what HintAt
    // finds at the cursor now, or goes when that is nothing. The chart's own mouse handling,
    // which sets its hint itself, is left alone.
    void CurvesChanged();
    // The text of the hint last shown or waiting; empty once the chart has put it away.
    QString HintText() const { return hintText_; }

    // Smaller drags neither zoom nor un-zoom.
    static constexpr int kMinZoomPixels = 8;

protected:
    // Whether presses start zoom rectangles and pans at all.
    virtual bool AcceptsGestures() const { return true; }
    virtual void ChartPress(QMouseEvent* event) { (void)event; }
    virtual void ChartMove(QMouseEvent* event) { (void)event; }
    virtual void ChartRelease(QMouseEvent* event) { (void)event; }
    virtual void ChartDoubleClick(QMouseEvent* event) { (void)event; }
    // The hint's text for the point under a viewport position; empty when there is none.
    virtual QString HintAt(QPointF at) const {
        (void)at;
        return {};
    }
    // The axes have reached the zoom's target.
    virtual void ChartZoomed() {}
    virtual void ChartUndoZoom() {}

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // Notes where a mouse event on the chart happened, and that one is being handled.
    class MouseEventScope;
    void ShowHintAtRest();
    void EndRectangle(QPoint to);
    void Pan(QPointF to);
    void ZoomStep();

    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    Qt::MouseButton zoomButton_ = Qt::LeftButton;
    UnzoomDrag unzoomDrag_ = UnzoomDrag::UpLeft;
    bool zoomAllowed_ = false;
    bool rubberOn_ = false;
    QPoint rubberFrom_;
    QRubberBand* rubber_ = nullptr;
    bool panning_ = false;
    QPointF panFrom_;
    QTimer* zoomTimer_ = nullptr;
    int zoomSteps_ = 10;
    int zoomStep_ = 0;
    QRectF zoomFrom_;  // x: bottom axis range, y: left axis range
    QRectF zoomTo_;

    ChartHint* hint_ = nullptr;
    QString hintText_;
    QPoint hintOffset_;
    bool hintOnRest_ = false;
    QTimer* restTimer_ = nullptr;
    QPoint cursor_;     // global position of the last mouse event on the chart
    QPointF cursorAt_;  // and in the viewport's pixels
    int inMouseEvent_ = 0;
};
