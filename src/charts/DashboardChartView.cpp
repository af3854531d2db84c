/*
 * Shows a table's curves, live points, limit lines and cross-hair, and passes mouse gestures back
 * to the table. RedrawDashboard leads to Redraw, which copies the table's current fields into the
 * series; presses, moves, releases and double clicks go the other way, with a fresh Frame where
 * the table has to convert pixels into values. The outer widget and the inner area each hold the
 * table pointer, so Bind and Unbind change them together. The cursor labels belong to no series
 * and are painted in drawForeground.
 */
#include "charts/DashboardChartView.h"

#include <QChart>
#include <QCoreApplication>
#include <QLegend>
#include <QLegendMarker>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

#include "charts/ChartSupport.h"

namespace {

constexpr int kLineTop = 300;  // the dashboard's vertical lines run from 0 to 300
constexpr int kLiveMarkerSize = 10;
constexpr int kXLabelBelowPlot = 13;
constexpr int kYLabelRightOfAxis = -3;  // the Y label ends just left of the plot
constexpr int kLabelMargin = 2;

const char* kLeftTitle = "Выход конв.,коррекции";
const char* kBottomTitle = "MAF,IAT,ECT";

// One row per SeriesIndex value, tied to it by position alone: a new series needs its place in
// both. Titles cannot serve as keys, since IATCorr and ECTCorr each name a curve and a live point.
struct SeriesLook {
    const char* Title;
    uint32_t Colour;
    int Width;
    bool Legend;
    bool Markers;
};

// In chart order; the first three follow the table chart's first three series.
const SeriesLook kLooks[DashboardChartArea::kSeriesCount] = {
    {"Tab1", 0x0000FF, 2, true, false},          {"IATCorr", 0xFF0000, 2, true, false},
    {"ECTCorr", 0xBF00BF, 2, true, false},       {"Learned", 0x008000, 2, true, false},
    {"MafBeg", 0xFF0000, 1, true, false},        {"MafEnd", 0xFF0000, 1, true, false},
    {"ConvOut", 0x0000FF, 1, true, true},        {"IATCorr", 0xFF0000, 1, true, true},
    {"ECTCorr", 0xBF00BF, 1, true, true},        {"MaxMaf", 0x000000, 2, false, false},
    {"MaxMafAnyway", 0x808080, 2, false, false}, {"XCoursour", 0x808080, 2, false, false},
    {"YCoursour", 0x808080, 2, false, false},
};

void Assign(QLineSeries* series, std::vector<double> x, std::vector<double> y) {
    AssignSeriesValues(series, x, y);
}

// A correction in force is drawn from its low 8 bits as a signed value.
double SignedByte(int v) {
    // Bits above the low byte are dropped: 0x7F gives 127, 0xFF gives -1 and 0x1FE gives -2.
    return static_cast<int8_t>(static_cast<uint8_t>(v & 0xFF));
}

}  // namespace

DashboardChartArea::DashboardChartArea(QWidget* parent) : CodeChartView(parent) {
    AxisY()->setTitleText(kLeftTitle);
    AxisX()->setTitleText(kBottomTitle);
    SetGradientMiddle(AutocorrDecisionColor(AutocorrDecision::NoDecision));
    QLegend* legend = chart()->legend();
    legend->setAlignment(Qt::AlignRight);
    legend->setLabelColor(Qt::black);
    // The base constructor hides the legend, so it is shown again here.
    legend->show();
    for (int i = 0; i < kSeriesCount; ++i) {
        const SeriesLook& look = kLooks[i];
        series_[i] = AddSeries(look.Title, look.Colour, look.Width, look.Markers);
        // Replaces the smaller circle that AddSeries has just prepared.
        if (look.Markers) SetMarkerSize(series_[i], kLiveMarkerSize);
        // A series has legend markers only once it is in the chart, so this follows AddSeries.
        for (QLegendMarker* marker : chart()->legend()->markers(series_[i]))
            marker->setVisible(look.Legend);
    }
    for (int i : {kXCursor, kYCursor}) {
        QPen pen = series_[i]->pen();
        pen.setStyle(Qt::CustomDashLine);
        pen.setDashPattern({3, 1});  // in pen widths: 6 pixels on, 2 off
        series_[i]->setPen(pen);
    }
}

// Stores the pointer without owning the table and draws nothing; Redraw has to follow.
void DashboardChartArea::Bind(Table* table) {
    table_ = table;
}

void DashboardChartArea::Redraw() {
    if (!table_) return;
    const Table& t = *table_;
    std::vector<double> x, y;
    // Same order as kTab1 to kLearned, because the loop below uses one index for both.
    const SeriesRole roles[] = {SeriesRole::Tab1, SeriesRole::IatCorr, SeriesRole::EctCorr,
                                SeriesRole::Trained};
    for (int i = kTab1; i <= kLearned; ++i) {
        t.SeriesPoints(roles[i], x, y);
        AssignSeriesValues(series_[i], x, y);
    }
    // Two points with the same x make a vertical line: 120 gives (120, 0) and (120, 300) together
    // with the heights in up.
    auto vertical = [](int at) { return std::vector<double>{double(at), double(at)}; };
    const std::vector<double> up = {0, kLineTop};
    Assign(series_[kMafBeg], vertical(t.MafBeg), up);
    Assign(series_[kMafEnd], vertical(t.MafEnd), up);
    // The live values are series of a single point, so only the marker shows and no line.
    Assign(series_[kConvOut], {double(t.LiveMaf)}, {double(t.LiveOut)});
    Assign(series_[kLiveIat], {double(t.LiveIat)}, {SignedByte(t.LiveIatCorr)});
    Assign(series_[kLiveEct], {double(t.LiveEct)}, {SignedByte(t.LiveEctCorr)});
    Assign(series_[kMaxMaf], vertical(t.MaxMafLine), up);
    Assign(series_[kMaxMafAnyway], vertical(t.MaxMafAnywayLine), up);
    // The cross-hair runs from zero to the cursor and not across the plot: for a cursor at (100,
    // 40) the lines go from (100, 0) to (100, 40) and from (0, 40) to (100, 40).
    Assign(series_[kXCursor], vertical(t.CursorX), {0, double(t.CursorY)});
    Assign(series_[kYCursor], {0, double(t.CursorX)}, {double(t.CursorY), double(t.CursorY)});
    SetGradientMiddle(AutocorrDecisionColor(t.DashboardState));
    // The cursor labels are read from the table while painting, so a repaint is asked for even if
    // no series changed.
    viewport()->update();
}

// The text rectangles: the X label centred under the cursor's column 13 pixels below the
// plot, the Y label ending at the left axis, centred on the cursor's row.
QRect DashboardChartArea::LabelTextRect(bool yLabel) const {
    const ChartFrame f = Frame();
    const int cx = table_ ? table_->CursorX : 0;
    const int cy = table_ ? table_->CursorY : 0;
    const QFontMetrics metrics(font());
    const QString text = QString::number(yLabel ? cy : cx);
    const int w = metrics.horizontalAdvance(text);
    const int h = metrics.height();
    if (yLabel) {
        // This is the text's right end; its width is taken off below. With the plot's left edge at
        // 60 and a text 20 wide the rectangle starts at 60 - 3 - 20 = 37.
        const int right = static_cast<int>(std::lround(f.Left)) + kYLabelRightOfAxis;
        const int top = static_cast<int>(std::lround(f.PixelY(cy))) - h / 2;
        return QRect(right - w, top, w, h);
    }
    const int left = static_cast<int>(std::lround(f.PixelX(cx))) - w / 2;
    const int top = static_cast<int>(std::lround(f.Bottom)) + kXLabelBelowPlot;
    return QRect(left, top, w, h);
}

QRect DashboardChartArea::CursorLabelBox(bool yLabel) const {
    return LabelTextRect(yLabel).adjusted(-kLabelMargin, -kLabelMargin, kLabelMargin, kLabelMargin);
}

// Drawn over the chart after every paint; a failure here only loses the labels.
void DashboardChartArea::drawForeground(QPainter* painter, const QRectF& rect) {
    CodeChartView::drawForeground(painter, rect);
    // An empty frame has no scale to place the labels by.
    if (!table_ || Frame().Empty()) return;
    painter->save();
    // Frame gives viewport pixels, so the scene transform is set aside until restore.
    painter->setWorldTransform(QTransform());  // viewport pixels
    painter->setFont(font());
    for (bool yLabel : {false, true}) {
        const QRect box = CursorLabelBox(yLabel);
        painter->setBrush(Qt::white);
        painter->setPen(QPen(ColorFromBgr(0x0000FF), 1));
        // A one-pixel outline reaches one pixel past the rectangle on the right and at the bottom;
        // shrinking it keeps the frame inside the box.
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        painter->setPen(Qt::black);
        const int value = yLabel ? table_->CursorY : table_->CursorX;
        painter->drawText(LabelTextRect(yLabel), Qt::AlignLeft | Qt::AlignTop,
                          QString::number(value));
    }
    painter->restore();
}

// Pending events run before the press returns, so the window's controls follow the pick at
// once; input events wait, so no second press can start inside this one.
void DashboardChartArea::ChartPress(QMouseEvent* event) {
    if (!table_) return;
    const QPoint at = event->position().toPoint();
    // The table's answer decides whether the drag that follows may zoom.
    SetZoomAllowed(table_->DashboardPress(Frame(), at.x(), at.y()));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void DashboardChartArea::ChartMove(QMouseEvent* event) {
    if (!table_) return;
    const QPoint at = event->position().toPoint();
    // Tells the table that the drag may belong to the zoom or to the right button and not to an
    // edit.
    const bool parked = ZoomAllowed() || (event->buttons() & Qt::RightButton);
    table_->DashboardMove(Frame(), at.x(), at.y(), event->buttons() & Qt::LeftButton, parked,
                          HeldModifiers(event));
}

void DashboardChartArea::ChartRelease(QMouseEvent* event) {
    // The table needs the zoom permission as it stood during the drag, so it is cleared only
    // afterwards, and also when no table is bound.
    if (table_) table_->DashboardRelease(event->position().toPoint().y(), ZoomAllowed());
    SetZoomAllowed(false);
}

void DashboardChartArea::ChartDoubleClick(QMouseEvent* event) {
    (void)event;
    // Only the frame is passed: Qt sends a press before a double click, and ChartPress has given
    // the table that position.
    if (table_) table_->DashboardDoubleClick(Frame());
}

void DashboardChartArea::ChartUndoZoom() {
    // Axes first, so that the redraw already works with the full ranges.
    ResetAxes();
    if (table_) table_->RedrawDashboard();
}

DashboardChartView::DashboardChartView(QWidget* parent) : QWidget(parent) {
    PlaceArea(this);
}

DashboardChartView::~DashboardChartView() {
    // The table was given this view in Bind and must not keep a pointer to it.
    if (table_) table_->DetachDashboard(this);
}

// Detaches from the old table before taking the new one; null stops after that. The area gets the
// new pointer before AttachDashboard, so that a redraw coming from there reads the new table.
void DashboardChartView::Bind(Table* table) {
    if (table_) table_->DetachDashboard(this);
    table_ = table;
    area_->Bind(table);
    if (!table) return;
    table->SetDashboard(this);
    area_->ResetAxes();
    table->AttachDashboard();
}

// Clears the pointers without calling the table back, so the destructor then leaves the table
// alone.
void DashboardChartView::Unbind() {
    table_ = nullptr;
    area_->Bind(nullptr);
}

void DashboardChartView::RedrawDashboard() {
    area_->Redraw();
}
