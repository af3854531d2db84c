#include "charts/ZoomChartView.h"

#include <QChart>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QRubberBand>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "charts/ChartSupport.h"

namespace {

constexpr double kLeftMin = -30, kLeftMax = 300;
constexpr double kBottomMin = 0, kBottomMax = 300;
constexpr int kZoomStepMs = 15;
constexpr uint32_t kDefaultMiddle = 0xB59D66;

void StyleAxis(QValueAxis* axis) {
    axis->setLinePen(QPen(Qt::black, 1));
    axis->setLabelsVisible(true);
    axis->setLabelsBrush(Qt::black);
    axis->setTitleBrush(Qt::black);
    QFont title = axis->titleFont();
    title.setPointSize(12);
    axis->setTitleFont(title);
    QPen grid(QColor(0, 0, 0, 120));
    grid.setStyle(Qt::DotLine);
    axis->setGridLinePen(grid);
    QPen minor(QColor(0, 0, 0, 45));
    minor.setStyle(Qt::DotLine);
    axis->setMinorGridLinePen(minor);
    axis->setMinorTickCount(4);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setLabelFormat("%g");
}

// A label spacing of 1, 2 or 5 times a power of ten giving six to fifteen labels.
double NiceInterval(double span) {
    if (!(span > 0)) return 1;
    const double raw = span / 7;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * magnitude >= raw) return m * magnitude;
    return 10 * magnitude;
}

}  // namespace

ZoomChartView::ZoomChartView(QWidget* parent) : QChartView(new QChart(), parent) {
    zoomTimer_ = new QTimer(this);
    zoomTimer_->setInterval(kZoomStepMs);
    connect(zoomTimer_, &QTimer::timeout, this, [this] { ZoomStep(); });
    QChart* c = chart();
    c->setBackgroundRoundness(0);
    c->setMargins(QMargins(4, 4, 4, 4));
    c->setTitle(QString());
    c->legend()->hide();
    axisX_ = new QValueAxis;
    axisY_ = new QValueAxis;
    c->addAxis(axisX_, Qt::AlignBottom);
    c->addAxis(axisY_, Qt::AlignLeft);
    for (QValueAxis* axis : {axisX_, axisY_}) {
        StyleAxis(axis);
        connect(axis, &QValueAxis::rangeChanged, this, [this, axis] { UpdateTicks(axis); });
    }
    ResetAxes();
    SetGradientMiddle(kDefaultMiddle);
    setRenderHint(QPainter::Antialiasing);
    setRubberBand(QChartView::NoRubberBand);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    rubber_ = new QRubberBand(QRubberBand::Rectangle, viewport());
    rubber_->hide();
}

ChartFrame ZoomChartView::Frame() const {
    ChartFrame f;
    f.BottomMin = axisX_->min();
    f.BottomMax = axisX_->max();
    f.LeftMin = axisY_->min();
    f.LeftMax = axisY_->max();
    const QRectF plot = chart()->plotArea();
    const QTransform toViewport = viewportTransform();
    const QPointF topLeft = toViewport.map(chart()->mapToScene(plot.topLeft()));
    const QPointF bottomRight = toViewport.map(chart()->mapToScene(plot.bottomRight()));
    f.Left = topLeft.x();
    f.Top = topLeft.y();
    f.Right = bottomRight.x();
    f.Bottom = bottomRight.y();
    return f;
}

QPoint ZoomChartView::ValueToPixel(double x, double y) const {
    const ChartFrame f = Frame();
    return QPoint(static_cast<int>(std::lround(f.PixelX(x))),
                  static_cast<int>(std::lround(f.PixelY(y))));
}

QLineSeries* ZoomChartView::AddSeries(const QString& title, uint32_t colour, int width,
                                      bool markers) {
    auto* series = new QLineSeries;
    series->setName(title);
    QPen pen(ColorFromBgr(colour), width);
    pen.setCapStyle(Qt::FlatCap);
    series->setPen(pen);
    series->setBrush(ColorFromBgr(colour));
    series->setPointsVisible(markers);
    series->setMarkerSize(4);
    chart()->addSeries(series);
    series->attachAxis(axisX_);
    series->attachAxis(axisY_);
    return series;
}

void ZoomChartView::SetGradientMiddle(uint32_t colour) {
    if (colour == gradientMiddle_ && chart()->backgroundBrush().gradient()) return;
    gradientMiddle_ = colour;
    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(0.5, ColorFromBgr(colour));
    gradient.setColorAt(1, Qt::white);
    chart()->setBackgroundBrush(gradient);
}

void ZoomChartView::ResetAxes() {
    zoomTimer_->stop();
    axisY_->setRange(kLeftMin, kLeftMax);
    axisX_->setRange(kBottomMin, kBottomMax);
}

void ZoomChartView::UpdateTicks(QValueAxis* axis) {
    axis->setTickInterval(NiceInterval(axis->max() - axis->min()));
}

void ZoomChartView::SetZoomOnRightButton(bool right) {
    zoomButton_ = right ? Qt::RightButton : Qt::LeftButton;
}

Qt::MouseButton ZoomChartView::PanButton() const {
    return zoomButton_ == Qt::LeftButton ? Qt::RightButton : Qt::LeftButton;
}

void ZoomChartView::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    zoomAllowed_ = false;
    RunGuarded([&] { ChartPress(event); });
    if (event->button() == zoomButton_ && zoomAllowed_) {
        rubberOn_ = true;
        rubberFrom_ = at;
        rubber_->setGeometry(QRect(at, QSize(1, 1)));
    }
    if (event->button() == PanButton()) {
        FinishZoom();
        panning_ = true;
        panFrom_ = at;
    }
    event->accept();
}

void ZoomChartView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (panning_ && (event->buttons() & PanButton())) Pan(at);
    if (rubberOn_ && zoomAllowed_) {
        rubber_->setGeometry(QRect(rubberFrom_, at).normalized());
        rubber_->show();
    }
    RunGuarded([&] { ChartMove(event); });
    event->accept();
}

void ZoomChartView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (rubberOn_ && event->button() == zoomButton_) {
        rubberOn_ = false;
        rubber_->hide();
        if (zoomAllowed_) EndRectangle(at);
    }
    if (event->button() == PanButton()) panning_ = false;
    RunGuarded([&] { ChartRelease(event); });
    zoomAllowed_ = false;
    event->accept();
}

// The double click comes first, then the second press of the gesture. Only the left button
// double-clicks; a quick second press of the other button is a press and nothing more.
void ZoomChartView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) RunGuarded([&] { ChartDoubleClick(event); });
    mousePressEvent(event);
}

// The axes are fixed; the wheel does not scroll them.
void ZoomChartView::wheelEvent(QWheelEvent* event) {
    event->accept();
}

void ZoomChartView::EndRectangle(QPoint to) {
    const int dx = to.x() - rubberFrom_.x();
    const int dy = to.y() - rubberFrom_.y();
    if (dx >= kMinZoomPixels && dy >= kMinZoomPixels)
        ZoomToPixels(QRectF(rubberFrom_, to));
    else if (dx < 0 && dy < 0 && std::max(-dx, -dy) >= kMinZoomPixels)
        UndoZoom();
}

void ZoomChartView::UndoZoom() {
    zoomTimer_->stop();
    RunGuarded([&] { ChartUndoZoom(); });
}

void ZoomChartView::Pan(QPoint to) {
    const QPoint delta = to - panFrom_;
    panFrom_ = to;
    if (!delta.isNull()) chart()->scroll(-delta.x(), delta.y());
}

void ZoomChartView::ZoomToPixels(const QRectF& rect) {
    const ChartFrame f = Frame();
    if (f.Empty()) return;
    const QRectF r = rect.normalized();
    auto valueX = [&f](double px) {
        return f.BottomMin + (f.BottomMax - f.BottomMin) * (px - f.Left) / (f.Right - f.Left);
    };
    auto valueY = [&f](double py) {
        return f.LeftMin + (f.LeftMax - f.LeftMin) * (f.Bottom - py) / (f.Bottom - f.Top);
    };
    zoomFrom_ = QRectF(QPointF(f.BottomMin, f.LeftMin), QPointF(f.BottomMax, f.LeftMax));
    zoomTo_ = QRectF(QPointF(valueX(r.left()), valueY(r.bottom())),
                     QPointF(valueX(r.right()), valueY(r.top())));
    zoomStep_ = 0;
    zoomTimer_->start();
    ZoomStep();
}

void ZoomChartView::ZoomStep() {
    ++zoomStep_;
    const double t = std::min(1.0, static_cast<double>(zoomStep_) / kZoomSteps);
    auto between = [t](double a, double b) { return a + (b - a) * t; };
    axisX_->setRange(between(zoomFrom_.left(), zoomTo_.left()),
                     between(zoomFrom_.right(), zoomTo_.right()));
    axisY_->setRange(between(zoomFrom_.top(), zoomTo_.top()),
                     between(zoomFrom_.bottom(), zoomTo_.bottom()));
    if (zoomStep_ >= kZoomSteps) zoomTimer_->stop();
}

void ZoomChartView::FinishZoom() {
    if (!zoomTimer_->isActive()) return;
    zoomStep_ = kZoomSteps - 1;
    ZoomStep();
}
