#include "charts/CodeChartView.h"

#include <QChart>
#include <QLinearGradient>
#include <cmath>

#include "charts/ChartSupport.h"

namespace {

constexpr double kLeftMin = -30, kLeftMax = 300;
constexpr double kBottomMin = 0, kBottomMax = 300;
constexpr uint32_t kDefaultMiddle = 0xB59D66;
constexpr int kLabels = 7;  // about this many labels on each axis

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
    SetAxes(x, y);
    ResetAxes();
    SetGradientMiddle(kDefaultMiddle);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
}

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
    pen.setCapStyle(Qt::FlatCap);
    series->setPen(pen);
    series->setBrush(ColorFromBgr(colour));
    series->setPointsVisible(markers);
    series->setMarkerSize(4);
    chart()->addSeries(series);
    series->attachAxis(AxisX());
    series->attachAxis(AxisY());
    return series;
}

void CodeChartView::SetGradientMiddle(uint32_t colour) {
    if (colour == gradientMiddle_ && chart()->backgroundBrush().gradient()) return;
    gradientMiddle_ = colour;
    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(0.5, ColorFromBgr(colour));
    gradient.setColorAt(1, Qt::white);
    chart()->setBackgroundBrush(gradient);
}

void CodeChartView::ResetAxes() {
    StopZoom();
    SetRanges(kBottomMin, kBottomMax, kLeftMin, kLeftMax);
}
