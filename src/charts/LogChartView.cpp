/*
 * Shows a log as curves over a time axis in milliseconds and turns mouse gestures into edits,
 * hints, zooms and pans. LogChartView builds the axes, series and toggle buttons; LogChartCanvas
 * handles the mouse and keeps the press position and drag mode for the moves that follow. Gestures
 * and clicks are passed to the bound Log, while methods such as AssignCurves, ShowSeries and
 * SetAxisRanges change what is on the screen. The row order of kStyles is the common index for
 * series, buttons and the log's drawn curves. Bind rebuilds all the parts before it lets the log
 * initialise the chart.
 */
#include "charts/LogChartView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <exception>

#include "charts/ChartSupport.h"
#include "log/Log_iat_ect_corr.h"

namespace {

struct SeriesStyle {
    const char* Title;
    uint32_t Colour;  // 0x00BBGGRR
    bool Dashed;
    bool WideGaps;
};

// The series in chart order; the last four are horizontal lines.
constexpr SeriesStyle kStyles[kLogSeriesCount] = {
    {"MAF", 0xFFC40F, false, false},        {"TPS", 0xFF0080, false, false},
    {"Converter", 0x0080FF, false, false},  {"Tab", 0x0000B0, false, false},
    {"Marker", 0x0000FF, false, false},     {"Enrichment", 0x00FFFF, false, false},
    {"RPM/100", 0xFFD3A8, false, false},    {"O2", 0x0CD101, false, false},
    {"Corr", 0xC0DCBA, false, false},       {"IAT", 0xE49FEC, false, false},
    {"ECT", 0x8184ED, false, false},        {"O2SM", 0x9CE886, false, false},
    {"LogCorr", 0xA8A5C9, false, false},    {"MAFLimit", 0xFFCD06, true, false},
    {"O2Target", 0x5E5EFF, true, true},     {"O2FromDash", 0x00FF80, true, true},
    {"MaxMafInLog", 0x808080, true, false},
};

// These are row numbers in kStyles and have to move with their rows.
constexpr int kTabSeries = 3;
constexpr int kMafSeries = 0;
constexpr const char* kMarkersCaption = "*****";

constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 25;
// The button width plus 8 pixels to the right edge; the pitch likewise is the button height plus a
// gap of 8.
constexpr int kButtonRightOffset = 78;
constexpr int kButtonTop = 8;
constexpr int kButtonPitch = 33;

constexpr int kZoomSteps = 5;
constexpr int kValueLabels = 8;    // about this many labels on the value axis
constexpr double kGrabPixels = 4;  // a press this close above or below "Tab" grabs it
constexpr double kHitPixels = 4;   // a curve this close to the cursor is under it
const QPoint kPressHintOffset(-50, -50);
const QPoint kMoveHintOffset(-50, -80);

constexpr double kInitialTimeMax = 10000;
constexpr double kLabelPixels = 95;  // room for one time label
constexpr int kMaxLabels = 200;

const QColor kSilver = ColorFromBgr(0xC0C0C0);
const QColor kGrey = ColorFromBgr(0x808080);

// Gives -1 for a title that is not in kStyles; callers have to test for it.
int SeriesIndex(const QString& title) {
    for (int i = 0; i < kLogSeriesCount; ++i)
        if (title == QLatin1String(kStyles[i].Title)) return i;
    return -1;
}

// "h:m:s:z": hours, minutes, seconds and milliseconds without leading zeros.
QString TimeText(double ms) {
    // Rounded to whole milliseconds before splitting, so 999.6 becomes 0:0:1:0 and not 1000 in the
    // last place. The sign is taken off and written once in front: 3723004 gives 1:2:3:4 and -1500
    // gives -0:0:1:500.
    const qint64 v = std::llround(ms);
    const qint64 a = v < 0 ? -v : v;
    return QString("%1%2:%3:%4:%5")
        .arg(v < 0 ? "-" : "")
        .arg(a / 3600000)
        .arg(a % 3600000 / 60000)
        .arg(a % 60000 / 1000)
        .arg(a % 1000);
}

// Whole seconds or more between time labels, finer only on views under two seconds.
double TimeStep(double span, double width) {
    static const double kSteps[] = {10,      20,      50,       100,      200,      500,
                                    1000,    2000,    5000,     10000,    15000,    30000,
                                    60000,   120000,  300000,   600000,   900000,   1800000,
                                    3600000, 7200000, 10800000, 21600000, 43200000, 86400000};
    // At least two labels are assumed, however narrow the plot. A width of 950 has room for 10, so
    // a span of 60000 passes over 5000 (12 labels) and takes 10000 (6 labels).
    const double maxLabels = std::max(2.0, std::floor(width / kLabelPixels));
    const bool fine = span < 2000;
    for (double s : kSteps) {
        if (!fine && s < 1000) continue;
        if (span / s <= maxLabels) return s;
    }
    // Beyond the table the step is a whole number of days: 30 days with room for 10 labels gives a
    // step of 3 days.
    return 86400000 * std::ceil(span / 86400000 / maxLabels);
}

void StyleAxis(QAbstractAxis* axis) {
    QFont font = axis->titleFont();
    font.setPointSize(12);
    axis->setTitleFont(font);
    axis->setTitleBrush(kSilver);
    axis->setLabelsBrush(kSilver);
    axis->setLabelsVisible(true);
    axis->setLinePen(QPen(kGrey, 1));
    QPen grid(kGrey, 1, Qt::DotLine);
    axis->setGridLinePen(grid);
    axis->setMinorGridLineVisible(false);
    axis->setShadesVisible(false);
}

QPen SeriesPen(const SeriesStyle& style) {
    QPen pen(ColorFromBgr(style.Colour), 2);
    // Tested before Dashed, because rows with wide gaps set both flags and would otherwise get the
    // plain dash.
    if (style.WideGaps)
        pen.setDashPattern({4, 2.5});  // dashes with five-pixel gaps at width 2
    else if (style.Dashed)
        pen.setStyle(Qt::DashLine);
    return pen;
}

// A toggle button underlined in its series' colour: the chart's legend.
class SeriesToggleButton : public QToolButton {
public:
    SeriesToggleButton(QWidget* parent, QColor colour, bool underlined)
        : QToolButton(parent), colour_(colour), underlined_(underlined) {}

protected:
    void paintEvent(QPaintEvent* e) override {
        // The button paints itself first, or it would cover the coloured bar.
        QToolButton::paintEvent(e);
        if (!underlined_) return;
        QPainter p(this);
        // On a button of 70 by 25 the bar is 60 wide and 3 high, starting 5 from the left and 19
        // from the top.
        p.fillRect(QRect(5, height() - 6, width() - 10, 3), colour_);
    }

private:
    QColor colour_;
    bool underlined_;
};

double SegmentDistance(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    // t is where the perpendicular from p meets the line, 0 at a and 1 at b; clamping holds it on
    // the segment. With a (0, 0), b (10, 0) and p (13, 4), t goes from 1.3 to 1 and the distance
    // is that to b, 5. Equal end points would divide by zero, so t is 0 there.
    double t = len2 > 0 ? QPointF::dotProduct(p - a, ab) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

}  // namespace

// ---- Chart area and its mouse handling ----

LogChartCanvas::LogChartCanvas(LogChartView* owner, QChart* chart)
    : ZoomChartView(chart, owner), owner_(owner) {
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(Qt::black);
    SetUnzoomDrag(UnzoomDrag::Leftward);
}

void LogChartCanvas::SetLog(Log* log) {
    log_ = log;
}

// The buttons are created and deleted by LogChartView; after each rebuild the new list must be
// handed over here, or moves and resizes would use deleted buttons.
void LogChartCanvas::SetButtons(const std::vector<QToolButton*>& buttons) {
    buttons_ = buttons;
    PlaceButtons();
}

// Nothing reacts before the log was drawn or frames arrived.
bool LogChartCanvas::AcceptsGestures() const {
    return log_ && log_->DataPresent;
}

// Pixel offsets from pos to the point of the series nearest by time; 10000 when there is none.
LogChartCanvas::Offsets LogChartCanvas::FindNearestPoint(int series, QPointF pos) const {
    // The series number may lie past the curves the log has drawn so far.
    if (!log_ || series >= static_cast<int>(log_->DrawnCurves.size())) return {};
    const LogCurve& c = log_->DrawnCurves[series];
    if (c.X.empty() || !PlotRect().contains(pos)) return {};
    // The curve is known to have points here. Times left of zero count as zero, as they do in
    // EditAt.
    const int i = Log::PointNearTime(c.X, std::max(TimeAt(pos.x()), 0.0));
    const QPointF p = PixelOf(c.X[i], c.Y[i]);
    // The point is snapped to whole pixels, so the offsets are measured from where it appears on
    // the screen.
    return {pos.x() - std::round(p.x()), pos.y() - std::round(p.y())};
}

// The point of a shown series under the cursor: the one nearest by time, when the curve passes
// within a few pixels of the cursor there; -1 otherwise.
int LogChartCanvas::HitPoint(int series, QPointF pos) const {
    // Reads log_ without a test: HintTextAt makes sure of it before the search starts.
    const QLineSeries* s = owner_->Series(series);
    if (!s || !s->isVisible() || series >= static_cast<int>(log_->DrawnCurves.size())) return -1;
    const LogCurve& c = log_->DrawnCurves[series];
    if (c.X.empty() || !PlotRect().contains(pos)) return -1;
    const int last = static_cast<int>(c.X.size()) - 1;
    const int i = Log::PointNearTime(c.X, TimeAt(pos.x()));
    const QPointF p = PixelOf(c.X[i], c.Y[i]);
    // The point alone is not enough: on a steep stretch the cursor can sit on the line far from
    // either end. So the segments to both neighbours are measured too, where they exist, and the
    // smallest distance counts.
    double d = std::hypot(pos.x() - p.x(), pos.y() - p.y());
    if (i > 0) d = std::min(d, SegmentDistance(pos, PixelOf(c.X[i - 1], c.Y[i - 1]), p));
    if (i < last) d = std::min(d, SegmentDistance(pos, p, PixelOf(c.X[i + 1], c.Y[i + 1])));
    return d <= kHitPixels ? i : -1;
}

// Over all series in chart order, the last one with a point under the cursor.
bool LogChartCanvas::PointUnderCursor(QPointF pos, int& series, int& index) const {
    const int32_t rows = log_->Rows();
    bool found = false;
    for (int s = 0; s < kLogSeriesCount; ++s) {
        const int i = HitPoint(s, pos);
        // An index past the log's last row is dropped, since the hint texts are asked for by row.
        if (i >= 0 && i <= rows - 1) {
            series = s;
            index = i;
            found = true;
        }
    }
    return found;
}

QString LogChartCanvas::HintTextAt(QPointF pos, bool press) const {
    int series = 0;
    int index = 0;
    // series and index are filled only when a point was found.
    if (!log_ || !PointUnderCursor(pos, series, index)) return {};
    return press ? log_->PressHintText(series, index)
                 : log_->MoveHintText(series, index, TimeAt(pos.x()));
}

QString LogChartCanvas::HintAt(QPointF at) const {
    return HintTextAt(at, pressHint_);
}

void LogChartCanvas::TellHint(QPointF pos, bool press) {
    // Remembered so that HintAt can build the text again in the same form.
    pressHint_ = press;
    const QString text = HintTextAt(pos, press);
    if (text.isEmpty()) return HideHint();
    ShowHint(text, press ? kPressHintOffset : kMoveHintOffset);
}

void LogChartCanvas::ChartPress(QMouseEvent* e) {
    if (!AcceptsGestures()) return;
    const QPointF pos = e->position();
    // Kept for the whole drag: DragEdit takes the time from here, so a sideways movement does not
    // change which point is edited.
    mouseDown_ = pos.toPoint();
    // Stays as it is until the next press, also after the button is released.
    panMode_ = ZoomButton() == Qt::RightButton || e->button() == Qt::RightButton;
    // A hidden "Tab" curve is not grabbed: a drag there would edit what the user cannot see.
    const QLineSeries* tab = owner_->Series(kTabSeries);
    // The nearest point's vertical offset decides, within 4 pixels. The 10000 that stands for no
    // point can never pass.
    curveGrabbed_ =
        tab && tab->isVisible() && std::abs(FindNearestPoint(kTabSeries, pos).Dy) <= kGrabPixels;
    // With Alt or a grabbed curve the drag is an edit, so the engine may not use it to zoom.
    SetZoomAllowed(!(HeldModifiers(e).Has(Modifier::Alt) || curveGrabbed_));
    TellHint(pos, true);
}

// While pan mode holds, every move reads the view back from the axes, which the engine's pan
// has moved while the pan button is held; not while a zoom is still under way, whose end reads
// the view itself.
void LogChartCanvas::ChartMove(QMouseEvent* e) {
    if (!AcceptsGestures()) return;
    const QPointF pos = e->position();
    FollowButtons(pos, e->buttons());
    const ModifierKeys keys = HeldModifiers(e);
    // An edit uses the same button as a zoom. It ends the handling here, so that neither the move
    // hint nor the pan runs on the same event.
    if ((keys.Has(Modifier::Alt) || curveGrabbed_) && (e->buttons() & ZoomButton())) {
        DragEdit(pos, keys);
        return;
    }
    TellHint(pos, false);
    if (panMode_ && !Zooming())
        log_->ChartPan(AxisX()->min(), AxisX()->max(), AxisY()->min(), AxisY()->max());
}

void LogChartCanvas::ChartDoubleClick(QMouseEvent* e) {
    if (!AcceptsGestures()) return;
    mouseDown_ = e->position().toPoint();
    // Positions outside the plot stand for no time or value on show, so they edit nothing.
    if (!PlotRect().contains(QPointF(mouseDown_))) return;
    EditAt(TimeAt(mouseDown_.x()), ValueAt(mouseDown_.y()), HeldModifiers(e));
}

void LogChartCanvas::ChartZoomed() {
    // The axes already hold the zoomed ranges; the log is told them so that its view agrees.
    if (log_) log_->ChartZoom(AxisX()->min(), AxisX()->max(), AxisY()->min(), AxisY()->max());
}

void LogChartCanvas::ChartUndoZoom() {
    // The axes are not touched here: the range to go back to is left to the log.
    if (log_) log_->ChartUndoZoom();
}

void LogChartCanvas::resizeEvent(QResizeEvent* e) {
    QChartView::resizeEvent(e);
    // The buttons are placed from the right edge, so a new width moves them.
    PlaceButtons();
}

// The buttons show when the mouse comes into their column at the height of the first one and
// hide when it goes left of the column; only while no button is held.
void LogChartCanvas::FollowButtons(QPointF pos, Qt::MouseButtons held) {
    if (buttons_.empty() || (held & (Qt::LeftButton | Qt::RightButton))) return;
    // The buttons are children of the canvas, not of its viewport, so the position is mapped
    // before it is compared with their geometry.
    const QPoint p = viewport()->mapTo(this, pos.toPoint());
    const QRect first = buttons_[0]->geometry();
    // Inside the column but below the first button nothing changes, so shown buttons stay while
    // the mouse travels down to them.
    if (p.x() >= first.left() && p.y() <= first.top() + first.height())
        ShowSeriesButtons(false);
    else if (p.x() < first.left())
        ShowSeriesButtons(true);
}

void LogChartCanvas::ShowSeriesButtons(bool hide) {
    // The second button stands for all, since they are switched together. isHidden tells the
    // button's own state even while the window is not on the screen.
    if (buttons_.size() < 2 || buttons_[1]->isHidden() == hide) return;
    for (QToolButton* b : buttons_) b->setVisible(!hide);
}

void LogChartCanvas::PlaceButtons() {
    for (size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->move(width() - kButtonRightOffset,
                          kButtonTop + kButtonPitch * static_cast<int>(i));
}

// The grabbed (or Alt-dragged) point: the log point under the press's time takes the value
// under the mouse now, which the hint tells in the press hint's form.
void LogChartCanvas::DragEdit(QPointF pos, ModifierKeys keys) {
    // Alt may go down in the middle of a drag whose press had allowed a zoom, so the permission is
    // withdrawn here as well.
    SetZoomAllowed(false);
    if (!PlotRect().contains(pos)) return;
    // Every move sets the point again, as on the table chart: one undo entry per move.
    const double value = ValueAt(pos.y());
    pressHint_ = true;
    // The hint shows only when the log took the value; after a refusal an old hint would tell
    // something untrue.
    if (EditAt(TimeAt(mouseDown_.x()), value, keys))
        ShowHint(log_->EditHintText(value), kPressHintOffset);
    else
        HideHint();
}

bool LogChartCanvas::EditAt(double time, double value, ModifierKeys keys) {
    return log_->EditTableAt(std::max(time, 0.0), value, keys);
}

// ---- The chart widget ----

LogChartView::LogChartView(QWidget* parent)
    : QWidget(parent), chart_(new QChart), canvas_(new LogChartCanvas(this, chart_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(canvas_);
    // Axes exist from the start, but series and buttons come only with the first Bind.
    StyleChart();
    CreateAxes();
}

LogChartView::~LogChartView() {
    // The log would otherwise keep a pointer to a deleted view.
    if (log_) log_->DetachView(this);
}

void LogChartView::Bind(Log* log) {
    // A zoom under way works on the present axes, which CreateAxes deletes below, so it is brought
    // to its end first.
    canvas_->FinishZoom();
    // Binding the same log again skips the detaching and only rebuilds the chart.
    if (log_ && log_ != log) log_->DetachView(this);
    log_ = log;
    canvas_->SetLog(log);
    // This deletes the series, so the pointers are cleared at once. The rest follows in order of
    // need: series attach to the new axes, and InitChart comes last because it may fill and switch
    // all of them.
    chart_->removeAllSeries();
    series_.fill(nullptr);
    CreateAxes();
    CreateSeries();
    CreateButtons();
    canvas_->SetZoomOnRightButton(false);
    canvas_->SetZoomSteps(kZoomSteps);
    if (log)
        log->InitChart(this, log->Table);
    else
        SetAxisRanges(0, kInitialTimeMax, -30, 300);
}

void LogChartView::StyleChart() {
    chart_->setBackgroundBrush(Qt::black);
    chart_->setBackgroundRoundness(0);
    chart_->setPlotAreaBackgroundVisible(false);
    chart_->setDropShadowEnabled(false);
    chart_->setTitle(QString());
    chart_->legend()->hide();
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->setMargins(QMargins(4, 8, 12, 4));
    // The number of labels that fit depends on the plot's width, not only on the time range.
    connect(chart_, &QChart::plotAreaChanged, this, [this] { UpdateTimeLabels(); });
}

void LogChartView::CreateAxes() {
    // removeAxis gives the axis back to the caller, who has to delete it. The loop runs over a
    // copy of the list, so removing is fine.
    for (QAbstractAxis* a : chart_->axes()) {
        chart_->removeAxis(a);
        delete a;
    }
    valueAxis_ = new QValueAxis;
    StyleAxis(valueAxis_);
    valueAxis_->setMinorTickCount(4);
    valueAxis_->setRange(-30, 300);
    chart_->addAxis(valueAxis_, Qt::AlignLeft);
    timeAxis_ = new QCategoryAxis;
    StyleAxis(timeAxis_);
    // Puts a label at its own time; by default it would be centred in the stretch before it.
    timeAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    timeAxis_->setRange(0, kInitialTimeMax);
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    connect(timeAxis_, &QValueAxis::rangeChanged, this, [this] { UpdateTimeLabels(); });
    ZoomChartView::KeepNiceTicks(valueAxis_, kValueLabels);
    // The canvas still holds the deleted axes until this call.
    canvas_->SetAxes(timeAxis_, valueAxis_);
    // The range was set before the signal was connected, so the first labels are made by hand.
    UpdateTimeLabels();
}

void LogChartView::CreateSeries() {
    for (int i = 0; i < kLogSeriesCount; ++i) {
        auto* s = new QLineSeries;
        s->setName(QString::fromLatin1(kStyles[i].Title));
        s->setPen(SeriesPen(kStyles[i]));
        s->setBrush(ColorFromBgr(kStyles[i].Colour));
        s->setPointsVisible(false);
        s->setMarkerSize(7);
        // The chart takes ownership, and only a series already in it can be attached to its axes.
        chart_->addSeries(s);
        s->attachAxis(timeAxis_);
        s->attachAxis(valueAxis_);
        series_[i] = s;
    }
}

void LogChartView::CreateButtons() {
    for (QToolButton* b : buttons_) delete b;
    buttons_.clear();
    for (int i = 0; i < kLogSeriesButtons; ++i) {
        // This button switches the points on the MAF curve and not a curve of its own, so it has
        // stars for a caption and no coloured bar.
        const bool markers = i == kMafMarkersButton;
        auto* b = new SeriesToggleButton(canvas_, ColorFromBgr(kStyles[i].Colour), !markers);
        b->setObjectName(QString("SeriesButton%1").arg(i));
        b->setText(markers ? QString(kMarkersCaption) : QString::fromLatin1(kStyles[i].Title));
        QFont font = b->font();
        font.setPointSizeF(std::min(font.pointSizeF(), 8.0));  // "Enrichment" fits the button
        b->setFont(font);
        b->setCheckable(true);
        b->setChecked(true);
        b->setFixedSize(kButtonWidth, kButtonHeight);
        b->setProperty("Tag", i);
        b->setFocusPolicy(Qt::NoFocus);
        // clicked comes from the user only and not from setChecked, so setting a button from
        // ShowSeries does not come back here. With a log bound the click goes to the log; without
        // one the chart is switched directly.
        connect(b, &QToolButton::clicked, this, [this, i](bool down) {
            RunGuarded([&] {
                if (log_)
                    log_->SeriesButtonClick(i, down);
                else if (i == kMafMarkersButton)
                    ShowMafMarkers(down);
                else
                    ShowSeries(i, down);
            });
        });
        b->show();
        buttons_.push_back(b);
    }
    canvas_->SetButtons(buttons_);
}

// With a log bound the titles go through it; ShowAxisTitles is the step that writes them on the
// axes.
void LogChartView::SetAxisTitles(const QString& valueTitle, const QString& timeTitle) {
    if (log_)
        log_->SetAxisTitles(valueTitle, timeTitle);
    else
        ShowAxisTitles(valueTitle, timeTitle);
}

void LogChartView::SetZoomOnRightButton(bool right) {
    canvas_->SetZoomOnRightButton(right);
}

bool LogChartView::ZoomOnRightButton() const {
    return canvas_->ZoomOnRightButton();
}

void LogChartView::SetZoomAnimationSteps(int steps) {
    canvas_->SetZoomSteps(steps);
}

QLineSeries* LogChartView::Series(int index) const {
    // Gives null for an index out of range and for a series that does not exist yet, so callers
    // test the result.
    return index >= 0 && index < kLogSeriesCount ? series_[index] : nullptr;
}

QToolButton* LogChartView::SeriesButton(int index) const {
    return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[index] : nullptr;
}

QValueAxis* LogChartView::TimeAxis() const {
    return timeAxis_;
}

QString LogChartView::HintText() const {
    return canvas_->HintText();
}

void LogChartView::SetAxisRanges(double timeMin, double timeMax, double valueMin, double valueMax) {
    // A view of one row still spans 10 ms.
    if (!(timeMax > timeMin)) timeMax = timeMin + 10;
    canvas_->SetRanges(timeMin, timeMax, valueMin, valueMax);
}

void LogChartView::AssignCurves(const std::vector<LogCurve>& curves) {
    for (const LogCurve& c : curves) {
        // Curves are matched by title and not by position, so the list may be partial or in
        // another order; unknown titles are skipped.
        const int i = SeriesIndex(c.Title);
        if (i >= 0 && series_[i]) AssignSeriesValues(series_[i], c.X, c.Y);
    }
    // Told last, when all the series have their new points.
    canvas_->CurvesChanged();
}

void LogChartView::ShowAxisTitles(const QString& valueTitle, const QString& timeTitle) {
    valueAxis_->setTitleText(valueTitle);
    timeAxis_->setTitleText(timeTitle);
}

void LogChartView::ShowSeries(int series, bool shown) {
    if (series < 0 || series >= kLogSeriesCount || !series_[series]) return;
    series_[series]->setVisible(shown);
    // Series from kLogDataSeries on have no button to keep in step.
    if (series < kLogDataSeries && series < static_cast<int>(buttons_.size())) {
        // The check mark only follows the curve here; blocking the signals keeps it from looking
        // like a new command.
        const QSignalBlocker block(buttons_[series]);
        buttons_[series]->setChecked(shown);
    }
}

void LogChartView::ShowMafMarkers(bool shown) {
    // The markers are the MAF line's own points, so they show only while that line does.
    if (series_[kMafSeries]) series_[kMafSeries]->setPointsVisible(shown);
    if (kMafMarkersButton < static_cast<int>(buttons_.size())) {
        const QSignalBlocker block(buttons_[kMafMarkersButton]);
        buttons_[kMafMarkersButton]->setChecked(shown);
    }
}

void LogChartView::UpdateTimeLabels() {
    // Changing the categories below can itself signal a change of the axis and lead back here; the
    // flag stops that second pass.
    if (!timeAxis_ || updatingLabels_) return;
    const double lo = timeAxis_->min();
    const double hi = timeAxis_->max();
    // Before the layout the plot may have no width, so room for one label is assumed.
    const double step = TimeStep(hi - lo, std::max(chart_->plotArea().width(), kLabelPixels));
    QStringList labels;
    std::vector<double> at;
    // Labels sit on whole multiples of the step: from 2500 with step 1000 the first is 3000.
    // Multiplying k avoids the rounding error that repeated adding would build up.
    for (double k = std::ceil(lo / step); k * step <= hi && labels.size() < kMaxLabels; k += 1) {
        labels.append(TimeText(k * step));
        at.push_back(k * step);
    }
    // Rebuilding the categories would only cost another layout when the texts are the same.
    if (labels == timeAxis_->categoriesLabels()) return;
    updatingLabels_ = true;
    for (const QString& l : timeAxis_->categoriesLabels()) timeAxis_->remove(l);
    timeAxis_->setStartValue(lo);
    // Qt takes a category only if its label is new and its end lies above the last one. Ascending
    // times meet the second demand; steps of 10 ms or more, written to the millisecond, meet the
    // first.
    for (qsizetype i = 0; i < labels.size(); ++i) timeAxis_->append(labels[i], at[i]);
    updatingLabels_ = false;
}
