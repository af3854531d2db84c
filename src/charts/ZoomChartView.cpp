/*
 * Turns mouse gestures into axis changes on a chart: a rectangle zooms or un-zooms, the other
 * button pans, and a hint can follow the cursor. The handlers keep the gesture state and call the
 * hooks of the derived class, whose press hook permits a rectangle through SetZoomAllowed. Pixels
 * are converted through PlotRect and the current axis ranges, so both axes must be set first. A
 * zoom runs in steps and ends in ChartZoomed; a new press completes a running one before anything
 * else.
 */
#include "charts/ZoomChartView.h"

#include <QChart>
#include <QMouseEvent>
#include <QRubberBand>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "charts/ChartHint.h"
#include "common/Messages.h"

namespace {

constexpr int kZoomStepMs = 15;
constexpr int kBandGap = 2;  // pixels between the top band and the chart's contents

// 1, 2 or 5 times a power of ten, at least raw.
double NiceStep(double raw) {
    if (!(raw > 0) || !std::isfinite(raw)) return 1;
    // For raw 7.5 the power is 1 and the factor 7.5, which goes up to 10; for 0.03 the step
    // becomes 0.05.
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / p;
    return (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10) * p;
}

}  // namespace

// Marks a mouse event as running and records the cursor in global and in local pixels. While the
// count is above zero CurvesChanged leaves the hint to the handler. It is a count, not a flag,
// because a double click runs the press handler inside its own scope.
class ZoomChartView::MouseEventScope {
public:
    MouseEventScope(ZoomChartView* view, const QMouseEvent* event) : view_(view) {
        ++view_->inMouseEvent_;
        view_->cursor_ = event->globalPosition().toPoint();
        view_->cursorAt_ = event->position();
    }
    ~MouseEventScope() { --view_->inMouseEvent_; }
    MouseEventScope(const MouseEventScope&) = delete;
    MouseEventScope& operator=(const MouseEventScope&) = delete;

private:
    ZoomChartView* view_;
};

ZoomChartView::ZoomChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
    zoomTimer_ = new QTimer(this);
    zoomTimer_->setInterval(kZoomStepMs);
    connect(zoomTimer_, &QTimer::timeout, this, [this] { RunGuarded([this] { ZoomStep(); }); });
    setRubberBand(QChartView::NoRubberBand);
    setRenderHint(QPainter::Antialiasing);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    rubber_ = new QRubberBand(QRubberBand::Rectangle, viewport());
    rubber_->hide();
    hint_ = new ChartHint(this, viewport());
    restTimer_ = new QTimer(this);
    restTimer_->setSingleShot(true);
    connect(restTimer_, &QTimer::timeout, this,
            [this] { RunGuarded([this] { ShowHintAtRest(); }); });
}

void ZoomChartView::SetAxes(QValueAxis* x, QValueAxis* y) {
    // A running zoom has its start and target in the old axes' values, so it must not step on the
    // new ones.
    zoomTimer_->stop();
    axisX_ = x;
    axisY_ = y;
}

// The chart's layout already leaves room above the plot for half of the top axis label; the
// margin moves all of it below the band.
void ZoomChartView::KeepTopBandClear(int height) {
    QMargins margins = chart()->margins();
    margins.setTop(std::max(margins.top(), height + kBandGap));
    chart()->setMargins(margins);
}

void ZoomChartView::KeepNiceTicks(QValueAxis* axis, int labels) {
    auto update = [axis, labels] {
        const double step = NiceStep((axis->max() - axis->min()) / labels);
        // Enough decimals to show the step: 0.05 needs 2, giving "%.2f". The small subtraction
        // keeps a rounding error in the logarithm of a step such as 0.01 from adding a third.
        const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
        axis->setTickInterval(step);
        axis->setLabelFormat(QString("%.%1f").arg(decimals));
    };
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    connect(axis, &QValueAxis::rangeChanged, axis, update);
    update();
}

QRectF ZoomChartView::PlotRect() const {
    return viewportTransform().mapRect(chart()->mapRectToScene(chart()->plotArea()));
}

double ZoomChartView::ValueX(double px) const {
    const QRectF r = PlotRect();
    if (r.width() <= 0) return axisX_->min();
    return axisX_->min() + (axisX_->max() - axisX_->min()) * (px - r.left()) / r.width();
}

// Measured up from the bottom edge, as pixels grow downward and values upward: on a plot from y
// 100 to 300 showing 0 to 50, pixel 250 gives 12.5.
double ZoomChartView::ValueY(double py) const {
    const QRectF r = PlotRect();
    if (r.height() <= 0) return axisY_->min();
    return axisY_->min() + (axisY_->max() - axisY_->min()) * (r.bottom() - py) / r.height();
}

QPointF ZoomChartView::PixelOf(double x, double y) const {
    const QRectF r = PlotRect();
    return {r.left() + (x - axisX_->min()) / (axisX_->max() - axisX_->min()) * r.width(),
            r.bottom() - (y - axisY_->min()) / (axisY_->max() - axisY_->min()) * r.height()};
}

void ZoomChartView::SetRanges(double xMin, double xMax, double yMin, double yMax) {
    // One non-finite limit leaves both axes as they are. Below, an empty or reversed range becomes
    // one unit wide, 5 to 5 turning into 5 to 6, because PixelOf divides by the span.
    if (!std::isfinite(xMin) || !std::isfinite(xMax) || !std::isfinite(yMin) ||
        !std::isfinite(yMax))
        return;
    if (!(xMax > xMin)) xMax = xMin + 1;
    if (!(yMax > yMin)) yMax = yMin + 1;
    axisX_->setRange(xMin, xMax);
    axisY_->setRange(yMin, yMax);
}

void ZoomChartView::SetZoomOnRightButton(bool right) {
    zoomButton_ = right ? Qt::RightButton : Qt::LeftButton;
}

Qt::MouseButton ZoomChartView::PanButton() const {
    return zoomButton_ == Qt::LeftButton ? Qt::RightButton : Qt::LeftButton;
}

void ZoomChartView::SetZoomAllowed(bool allowed) {
    zoomAllowed_ = allowed;
    if (allowed || !rubberOn_) return;
    rubberOn_ = false;
    rubber_->hide();
}

void ZoomChartView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const MouseEventScope scope(this, event);
    FinishZoom();
    const QPoint at = event->position().toPoint();
    // Permission lasts for one press: ChartPress has to grant it again, and the test for the
    // rectangle below reads its answer.
    zoomAllowed_ = false;
    RunGuarded([&] { ChartPress(event); });
    if (!AcceptsGestures()) return;
    if (event->button() == zoomButton_ && zoomAllowed_) {
        rubberOn_ = true;
        rubberFrom_ = at;
        rubber_->setGeometry(QRect(at, QSize(1, 1)));
    }
    if (event->button() == PanButton()) {
        panning_ = true;
        panFrom_ = event->position();
    }
}

void ZoomChartView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    // Must be read before the scope is made, which overwrites cursor_ with the new position; after
    // it the comparison would find no movement.
    const bool moved = event->globalPosition().toPoint() != cursor_;
    const MouseEventScope scope(this, event);
    hint_->Follow(cursor_);
    if (moved && hintOnRest_) restTimer_->start();  // the rest begins again
    if (panning_ && (event->buttons() & PanButton())) RunGuarded([&] { Pan(event->position()); });
    if (rubberOn_ && zoomAllowed_) {
        rubber_->setGeometry(QRect(rubberFrom_, event->position().toPoint()).normalized());
        rubber_->show();
    }
    RunGuarded([&] { ChartMove(event); });
}

void ZoomChartView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const MouseEventScope scope(this, event);
    if (rubberOn_ && event->button() == zoomButton_) {
        rubberOn_ = false;
        rubber_->hide();
        if (zoomAllowed_) RunGuarded([&] { EndRectangle(event->position().toPoint()); });
    }
    if (event->button() == PanButton()) panning_ = false;
    RunGuarded([&] { ChartRelease(event); });
    zoomAllowed_ = false;
}

// The double click comes first, then the second press of the gesture, which is a press like
// any other. Only the left button double-clicks.
void ZoomChartView::mouseDoubleClickEvent(QMouseEvent* event) {
    const MouseEventScope scope(this, event);
    FinishZoom();
    if (event->button() == Qt::LeftButton) RunGuarded([&] { ChartDoubleClick(event); });
    // Qt sends the double click in place of the second press, so without this call a drag begun on
    // it would neither zoom nor pan.
    mousePressEvent(event);
}

// The axes are fixed; the wheel does not scroll them.
void ZoomChartView::wheelEvent(QWheelEvent* event) {
    event->accept();
}

void ZoomChartView::ShowHint(const QString& text, QPoint offset) {
    hintText_ = text;
    hintOffset_ = offset;
    hintOnRest_ = false;
    restTimer_->stop();
    if (isVisible()) hint_->ShowAt(text, cursor_, offset);
}

// A hint on show stays until the rest: the second press of a double click keeps the hint of the
// point the double click set.
void ZoomChartView::ShowHintOnRest(const QString& text, QPoint offset) {
    hintText_ = text;
    hintOffset_ = offset;
    hintOnRest_ = true;
    restTimer_->start(style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, this));
}

void ZoomChartView::ShowHintAtRest() {
    if (!hintOnRest_) return;
    hintOnRest_ = false;
    if (isVisible()) hint_->ShowAt(hintText_, cursor_, hintOffset_);
}

void ZoomChartView::HideHint() {
    hintText_.clear();
    hintOnRest_ = false;
    restTimer_->stop();
    hint_->hide();
}

void ZoomChartView::CurvesChanged() {
    // Covers curves that change under a resting cursor. A hint on show or still waiting is looked
    // up again at the last position; a waiting one takes the new text and keeps its delay.
    if (inMouseEvent_ > 0 || !(hint_->isVisible() || hintOnRest_)) return;
    const QString text = HintAt(cursorAt_);
    if (text.isEmpty()) return HideHint();
    hintText_ = text;
    if (hint_->isVisible()) hint_->ShowAt(text, cursor_, hintOffset_);
}

// The mouse has left the chart: its hint goes with it.
void ZoomChartView::leaveEvent(QEvent* event) {
    HideHint();
    QChartView::leaveEvent(event);
}

// The toolkit sends its tool-tip event when the cursor comes to rest; the scene would put any
// tip away, as no item has one. The chart's hint is its own and stays.
bool ZoomChartView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QChartView::viewportEvent(event);
    return true;
}

// A rectangle drawn in the un-zoom direction un-zooms; one drawn in any other direction zooms
// onto it, when it is large enough both ways.
void ZoomChartView::EndRectangle(QPoint to) {
    const int dx = to.x() - rubberFrom_.x();
    const int dy = to.y() - rubberFrom_.y();
    // In leftward mode the horizontal distance alone decides; otherwise the drag must go both up
    // and left and reach the minimum in one direction. A drag too short for this and for the zoom
    // test below does nothing.
    const bool unzoom = unzoomDrag_ == UnzoomDrag::Leftward
                            ? dx <= -kMinZoomPixels
                            : dx < 0 && dy < 0 && std::max(-dx, -dy) >= kMinZoomPixels;
    if (unzoom) return UndoZoom();
    if (std::abs(dx) >= kMinZoomPixels && std::abs(dy) >= kMinZoomPixels)
        ZoomToPixels(QRectF(rubberFrom_, to));
}

void ZoomChartView::StopZoom() {
    zoomTimer_->stop();
}

void ZoomChartView::UndoZoom() {
    // A step still due would otherwise overwrite the ranges that the hook sets.
    StopZoom();
    RunGuarded([&] { ChartUndoZoom(); });
}

// The axes follow the mouse by the pixels it moved since the last move.
void ZoomChartView::Pan(QPointF to) {
    const QPointF d = to - panFrom_;
    panFrom_ = to;
    const QRectF r = PlotRect();
    if (d.isNull() || r.width() <= 0 || r.height() <= 0) return;
    // Dragging 40 pixels right on a plot 400 wide that shows 0 to 200 gives 20, so the range
    // becomes -20 to 180 and the curve keeps pace with the cursor. The vertical shift has the
    // opposite sign because pixels grow downward.
    const double dx = d.x() * (axisX_->max() - axisX_->min()) / r.width();
    const double dy = d.y() * (axisY_->max() - axisY_->min()) / r.height();
    SetRanges(axisX_->min() - dx, axisX_->max() - dx, axisY_->min() + dy, axisY_->max() + dy);
}

void ZoomChartView::ZoomToPixels(const QRectF& rect) {
    const QRectF r = rect.normalized() & PlotRect();
    if (r.width() <= 0 || r.height() <= 0) return;
    // These rectangles hold axis values, not pixels: top is the lower value limit and bottom the
    // upper one, which is why the pixel bottom goes into the first corner.
    zoomFrom_ =
        QRectF(QPointF(axisX_->min(), axisY_->min()), QPointF(axisX_->max(), axisY_->max()));
    zoomTo_ = QRectF(QPointF(ValueX(r.left()), ValueY(r.bottom())),
                     QPointF(ValueX(r.right()), ValueY(r.top())));
    zoomStep_ = 0;
    if (zoomSteps_ > 1) zoomTimer_->start();
    ZoomStep();
}

bool ZoomChartView::Zooming() const {
    return zoomTimer_->isActive();
}

void ZoomChartView::ZoomStep() {
    ++zoomStep_;
    const double t = std::min(1.0, static_cast<double>(zoomStep_) / std::max(zoomSteps_, 1));
    // Interpolates from the fixed start, not from the last range: in 4 steps 0 to 100 reaches 40
    // to 60 by way of 10 to 90, 20 to 80 and 30 to 70. The last step takes the target itself, free
    // of rounding.
    auto between = [t](double a, double b) { return t < 1 ? a + (b - a) * t : b; };
    SetRanges(between(zoomFrom_.left(), zoomTo_.left()),
              between(zoomFrom_.right(), zoomTo_.right()), between(zoomFrom_.top(), zoomTo_.top()),
              between(zoomFrom_.bottom(), zoomTo_.bottom()));
    if (t < 1) return;
    // Stopped before the hook, so Zooming is false inside it and a zoom started there keeps its
    // timer.
    zoomTimer_->stop();
    ChartZoomed();
}

void ZoomChartView::FinishZoom() {
    if (!zoomTimer_->isActive()) return;
    // One short of the end, as ZoomStep counts up first: with 10 steps this sets 9, and the call
    // lands on the target and runs ChartZoomed. StopZoom, in contrast, leaves the axes where they
    // are.
    zoomStep_ = std::max(zoomSteps_, 1) - 1;
    RunGuarded([this] { ZoomStep(); });
}
