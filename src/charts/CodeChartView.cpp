/*
 * Paints a gradient and a dotted grid behind line series and keeps that picture in the view's
 * background cache. The constructor makes two value axes with their own grid lines off, hands them
 * to the zoom engine and drops the cache whenever a range or the plot area changes. drawBackground
 * then rebuilds the picture from the axes as they stand. Whatever else alters the background has
 * to drop the cache too, as SetGradientMiddle does.
 */
#include "charts/CodeChartView.h"

#include <QChart>
#include <QGraphicsScene>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>
#include <vector>

#include "charts/ChartSupport.h"

namespace {

constexpr double kLeftMin = -30, kLeftMax = 300;
constexpr double kBottomMin = 0, kBottomMax = 300;
constexpr uint32_t kDefaultMiddle = 0xB59D66;
constexpr int kLabels = 7;  // about this many labels on each axis
constexpr int kMarkerSize = 4;

const QColor kGrid(0, 0, 0, 120);
const QColor kMinorGrid(0, 0, 0, 45);
// Four minor ticks cut a tick interval into five parts, hence the kMinorTicks + 1 in GridValues.
constexpr int kMinorTicks = 4;

// The grid is the view's own (drawBackground); the axes draw their lines, ticks and labels.
void StyleAxis(QValueAxis* axis) {
    axis->setLinePen(QPen(Qt::black, 1));
    axis->setLabelsVisible(true);
    axis->setLabelsBrush(Qt::black);
    axis->setTitleBrush(Qt::black);
    QFont title = axis->titleFont();
    title.setPointSize(12);
    axis->setTitleFont(title);
    axis->setGridLineVisible(false);
    axis->setMinorGridLineVisible(false);
    axis->setMinorTickCount(kMinorTicks);
}

// The values of an axis's grid lines: every tick, or every minor tick between ticks.
std::vector<double> GridValues(const QValueAxis* axis, bool minor) {
    std::vector<double> values;
    const double step = axis->tickInterval() / (minor ? kMinorTicks + 1 : 1);
    // Written as a negation so that a NaN step is turned away as well. The second test keeps a
    // tiny interval on a wide range from producing an endless run of lines; either way no grid is
    // drawn.
    if (!(step > 0) || (axis->max() - axis->min()) / step > 10000) return values;
    const double anchor = axis->tickAnchor();
    // k counts steps from the anchor, beginning at the first one not below the minimum: with
    // minimum -30, anchor 0 and step 50 it is ceil(-0.6) = 0. The small slack keeps a line that
    // lies on the minimum but was rounded just past it.
    for (double k = std::ceil((axis->min() - anchor) / step - 1e-9);; ++k) {
        const double v = anchor + k * step;
        if (v > axis->max() + 1e-9 * step) break;
        // Every fifth minor step falls on a tick. It is left to the tick pass, since drawing the
        // translucent line twice would darken it.
        const bool onTick = minor && std::fmod(std::abs(k), kMinorTicks + 1) == 0;
        if (!onTick) values.push_back(v);
    }
    return values;
}

QPen GridPen(const QColor& colour) {
    QPen pen(colour, 0, Qt::DotLine);
    pen.setCosmetic(true);
    return pen;
}

// A filled circle in the series colour, drawn once and stamped at every point.
QImage MarkerImage(const QColor& colour, int size) {
    const qreal scale = 2;  // sharp on high-density screens too
    // Size 4 gives an image of 8 by 8 pixels, while the device pixel ratio lets the painter below
    // go on working in 4 by 4 units.
    QImage image(QSize(size, size) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0, 0, size, size));
    return image;
}

}  // namespace

CodeChartView::CodeChartView(QWidget* parent) : ZoomChartView(new QChart(), parent) {
    QChart* c = chart();
    c->setBackgroundRoundness(0);
    c->setMargins(QMargins(4, 4, 4, 4));
    c->setTitle(QString());
    c->legend()->hide();
    auto* x = new QValueAxis;
    auto* y = new QValueAxis;
    c->addAxis(x, Qt::AlignBottom);
    c->addAxis(y, Qt::AlignLeft);
    for (QValueAxis* axis : {x, y}) {
        StyleAxis(axis);
        KeepNiceTicks(axis, kLabels);
    }
    // SetRanges, called by ResetAxes, takes no axis, so the axes are handed over first.
    SetAxes(x, y);
    ResetAxes();
    SetGradientMiddle(ColorFromBgr(kDefaultMiddle));
    // The chart's own background would cover the gradient, which lies behind the scene's items.
    c->setBackgroundVisible(false);
    setCacheMode(QGraphicsView::CacheBackground);
    scene()->setItemIndexMethod(QGraphicsScene::NoIndex);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    // The cached background follows the axes and the plot's place.
    for (QValueAxis* axis : {x, y})
        connect(axis, &QValueAxis::rangeChanged, this, [this] { resetCachedContent(); });
    connect(c, &QChart::plotAreaChanged, this, [this] { resetCachedContent(); });
}

void CodeChartView::drawBackground(QPainter* painter, const QRectF& rect) {
    const QRectF all = chart()->mapRectToScene(chart()->rect());
    // The gradient spans the whole chart and not just rect, so that a partial repaint matches what
    // is around it.
    QLinearGradient gradient(all.topLeft(), all.bottomLeft());
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(0.5, gradientMiddle_);
    gradient.setColorAt(1, Qt::white);
    painter->fillRect(rect, gradient);
    const QRectF plot = chart()->mapRectToScene(chart()->plotArea());
    if (plot.isEmpty()) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QValueAxis* x = AxisX();
    const QValueAxis* y = AxisY();
    // Minor lines go first, so the stronger tick lines lie on top where they cross.
    for (bool minor : {true, false}) {
        painter->setPen(GridPen(minor ? kMinorGrid : kGrid));
        for (double v : GridValues(x, minor)) {
            const double px = plot.left() + (v - x->min()) / (x->max() - x->min()) * plot.width();
            painter->drawLine(QPointF(px, plot.top()), QPointF(px, plot.bottom()));
        }
        for (double v : GridValues(y, minor)) {
            // Scene y grows downwards, so the value is measured up from the bottom edge: on
            // -30..300 the value 135 lies 165 / 330, half the height, above it.
            const double py =
                plot.bottom() - (v - y->min()) / (y->max() - y->min()) * plot.height();
            painter->drawLine(QPointF(plot.left(), py), QPointF(plot.right(), py));
        }
    }
    painter->restore();
}

// A snapshot: a later zoom, pan or resize does not reach it, so it is taken afresh for each use.
ChartFrame CodeChartView::Frame() const {
    ChartFrame f;
    f.BottomMin = AxisX()->min();
    f.BottomMax = AxisX()->max();
    f.LeftMin = AxisY()->min();
    f.LeftMax = AxisY()->max();
    const QRectF plot = PlotRect();
    f.Left = plot.left();
    f.Top = plot.top();
    f.Right = plot.right();
    f.Bottom = plot.bottom();
    return f;
}

QPoint CodeChartView::ValueToPixel(double x, double y) const {
    const ChartFrame f = Frame();
    return QPoint(static_cast<int>(std::lround(f.PixelX(x))),
                  static_cast<int>(std::lround(f.PixelY(y))));
}

QLineSeries* CodeChartView::AddSeries(const QString& title, uint32_t colour, int width,
                                      bool markers) {
    auto* series = new QLineSeries;
    series->setName(title);
    QPen pen(ColorFromBgr(colour), width);
    // Flat caps end a line at its last point instead of half a pen width past it.
    pen.setCapStyle(Qt::FlatCap);
    series->setPen(pen);
    series->setBrush(ColorFromBgr(colour));
    series->setPointsVisible(markers);
    if (markers) SetMarkerSize(series, kMarkerSize);
    // The series has to be in the chart before an axis can be attached; the chart owns it from
    // here on.
    chart()->addSeries(series);
    series->attachAxis(AxisX());
    series->attachAxis(AxisY());
    return series;
}

void CodeChartView::SetMarkerSize(QLineSeries* series, int size) {
    series->setMarkerSize(size);
    // The image takes the series' colour of this moment, so the pen must be set before, and a
    // later colour change needs another call.
    series->setLightMarker(MarkerImage(series->color(), size));
}

void CodeChartView::SetGradientMiddle(const QColor& colour) {
    // An unchanged colour keeps the cached background, which makes it cheap to call this on every
    // redraw.
    if (colour == gradientMiddle_) return;
    gradientMiddle_ = colour;
    resetCachedContent();
}

void CodeChartView::ResetAxes() {
    // Stopped first, so that a zoom still under way cannot move the ranges after the reset.
    StopZoom();
    SetRanges(kBottomMin, kBottomMax, kLeftMin, kLeftMax);
}
