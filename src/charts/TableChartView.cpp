/*
 * Draws a table's curves as chart series with selector buttons, and turns mouse events into edits,
 * hints and zoom permission. The outer view is what the table calls; it passes chart work on to
 * the area and handles the parameter boxes itself. On a redraw points flow from the table into the
 * series, while edits go back as pixel positions with the chart frame. View and area each hold a
 * raw pointer to the same table, so Bind and Unbind must set both.
 */
#include "charts/TableChartView.h"

#include <QButtonGroup>
#include <QChart>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cmath>

#include "charts/ChartSupport.h"

namespace {

constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 25;
constexpr int kButtonsFromRight = 78;
constexpr int kButtonPitch = 33;
constexpr int kFirstFamilyButtons = 4;
const QPoint kHintOffset(-50, -50);
constexpr double kMarkerReach = 5;  // pixels from a point's centre that count as on it
constexpr double kLineReach = 3;    // pixels from a line that count as on it

const char* kLeftTitle = "Выход конв.,коррекции";
const char* kBottomTitle = "MAF,IAT,ECT";

// Projects p onto the line through a and b and clamps t to the segment, so past an end the
// distance is to that end. With a (0,0), b (10,0) and p (13,4), t is 1.3, clamped to 1, and the
// result is 5. A segment of zero length takes t = 0 instead of dividing by zero.
double DistanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0;
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

// The point of the series under pixel at: the nearest marker within reach, else the nearer
// end of a line segment within reach; -1 when none.
int PointUnder(const QLineSeries* series, const ChartFrame& f, QPointF at) {
    const QList<QPointF> points = series->points();
    std::vector<QPointF> px(points.size());
    for (qsizetype i = 0; i < points.size(); ++i)
        px[i] = QPointF(f.PixelX(points[i].x()), f.PixelY(points[i].y()));
    int best = -1;
    double bestDistance = kMarkerReach;
    for (size_t i = 0; i < px.size(); ++i) {
        const double d = std::hypot(px[i].x() - at.x(), px[i].y() - at.y());
        if (d <= bestDistance) best = static_cast<int>(i), bestDistance = d;
    }
    if (best >= 0) return best;
    // Reached when no marker is within reach. The first segment close enough is taken, even if a
    // later one is nearer, and a cursor midway between its ends gives the first end.
    for (size_t i = 0; i + 1 < px.size(); ++i) {
        if (DistanceToSegment(at, px[i], px[i + 1]) > kLineReach) continue;
        const bool first = QLineF(at, px[i]).length() <= QLineF(at, px[i + 1]).length();
        return static_cast<int>(first ? i : i + 1);
    }
    return -1;
}

}  // namespace

TableChartArea::TableChartArea(QWidget* parent) : CodeChartView(parent) {
    AxisY()->setTitleText(kLeftTitle);
    AxisX()->setTitleText(kBottomTitle);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    // Button ids are the role values, so an id converts straight back to a role. The button going
    // up emits a toggle too, hence the test of checked. The setChecked at the end of the
    // constructor runs with no table bound and reaches nobody.
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && table_) table_->SetActiveSeries(static_cast<SeriesRole>(id));
    });
    AddRole(SeriesRole::Tab1, "Tab1", 0x0000FF, 1, true, true);
    AddRole(SeriesRole::IatCorr, "IATCorr", 0xFF0000, 1, true, true);
    AddRole(SeriesRole::EctCorr, "ECTCorr", 0xBF00BF, 1, true, true);
    AddRole(SeriesRole::Trained, "Trained", 0x008000, 1, true, true);
    AddRole(SeriesRole::MaxMaf, "MaxMaf", 0x000000, 2, false, false);
    AddRole(SeriesRole::MaxMafAnyway, "MaxMafAnyway", 0x808080, 2, false, false);
    buttons_.front()->setChecked(true);
}

void TableChartArea::AddRole(SeriesRole role, const QString& title, uint32_t colour, int width,
                             bool markers, bool button) {
    series_.push_back({role, AddSeries(title, colour, width, markers)});
    if (!button) return;
    auto* b = new QToolButton(this);
    b->setObjectName("SeriesButton" + title);
    b->setText(title);
    b->setCheckable(true);
    b->setFixedSize(kButtonWidth, kButtonHeight);
    b->setFocusPolicy(Qt::NoFocus);
    group_->addButton(b, static_cast<int>(role));
    buttons_.push_back(b);
    PlaceButtons();
}

void TableChartArea::Bind(Table* table) {
    table_ = table;
}

void TableChartArea::SetUpChart(bool trainedShown) {
    trainedShown_ = trainedShown;
    Series(SeriesRole::Trained)->setVisible(trainedShown);
    SeriesButton(SeriesRole::Trained)->setVisible(trainedShown);
    // The group is exclusive, so this raises the button that was down. If "Tab1" is already down
    // no toggle is emitted and the table is not called.
    SeriesButton(SeriesRole::Tab1)->setChecked(true);
    ResetAxes();
}

void TableChartArea::SetUpSecondTable() {
    // The Tab2 series doubles as the mark that the second family exists, so a repeated call just
    // selects "Tab1" again.
    if (!Series(SeriesRole::Tab2)) {
        // The compare chart rests in the dashboard's neutral colour.
        SetGradientMiddle(AutocorrDecisionColor(AutocorrDecision::NoDecision));
        AddRole(SeriesRole::Tab2, "Tab2", 0x000080, 1, true, true);
        AddRole(SeriesRole::IatCorr2, "IATCorr2", 0x808000, 1, true, true);
        AddRole(SeriesRole::EctCorr2, "ECTCorr2", 0x840084, 1, true, true);
    }
    SeriesButton(SeriesRole::Tab1)->setChecked(true);
}

QLineSeries* TableChartArea::Series(SeriesRole role) const {
    for (const RoleSeries& s : series_)
        if (s.Role == role) return s.Series;
    return nullptr;
}

QToolButton* TableChartArea::SeriesButton(SeriesRole role) const {
    return qobject_cast<QToolButton*>(group_->button(static_cast<int>(role)));
}

void TableChartArea::Redraw() {
    if (!table_) return;
    std::vector<double> x, y;
    for (const RoleSeries& s : series_) {
        if (s.Role == SeriesRole::Trained && !trainedShown_) {
            s.Series->clear();
            continue;
        }
        table_->SeriesPoints(s.Role, x, y);
        AssignSeriesValues(s.Series, x, y);
    }
    // Must follow the refill: the base class may look the hint up again through HintAt, which
    // reads the series.
    CurvesChanged();
}

// First family from the top (8, 41, 74, 107); the second one takes the place of the compare
// chart's hidden "Trained" button and goes on below it (107, 140, 173).
void TableChartArea::PlaceButtons() {
    const int left = width() - kButtonsFromRight;
    for (size_t b = 0; b < buttons_.size(); ++b) {
        const int place = static_cast<int>(b);
        const int top =
            place < kFirstFamilyButtons ? kButtonPitch * place + 8 : kButtonPitch * place - 25;
        buttons_[b]->move(left, top);
    }
}

void TableChartArea::resizeEvent(QResizeEvent* event) {
    CodeChartView::resizeEvent(event);
    PlaceButtons();
}

void TableChartArea::ShowSeriesButtons(bool hide) {
    // The first button is "Tab1", which is not subject to the "Trained" exception below, so its
    // state stands for the whole column and repeated mouse moves stop here.
    if (buttons_.empty() || buttons_.front()->isHidden() == hide) return;
    for (QToolButton* b : buttons_) {
        const bool keepHidden = b == SeriesButton(SeriesRole::Trained) && !trainedShown_;
        b->setVisible(!hide && !keepHidden);
    }
}

// Over the button column's top the buttons come back; left of it they go away.
void TableChartArea::FollowButtonColumn(QPoint at) {
    if (buttons_.empty()) return;
    const QRect first = buttons_.front()->geometry();
    // A hidden button keeps its geometry, so the test works in both states. With the first button
    // at top 8 and height 25 the showing zone ends at y = 33; lower down in the column neither
    // branch applies and the buttons stay as they are.
    if (at.x() >= first.left() && at.y() <= first.top() + first.height())
        ShowSeriesButtons(false);
    else if (at.x() < first.left())
        ShowSeriesButtons(true);
}

// The last series in chart order that has a point under the cursor gives the hint.
QString TableChartArea::HintAt(QPointF at) const {
    const ChartFrame f = Frame();
    if (f.Empty()) return QString();
    QString text;
    for (const RoleSeries& s : series_) {
        if (!s.Series->isVisible()) continue;
        const int i = PointUnder(s.Series, f, at);
        if (i < 0 || i > kMaxCode) continue;
        const QPointF p = s.Series->at(i);
        // The leading :: picks the free function, which the inherited HintText would otherwise
        // hide. Coordinates are cut, not rounded: 14.9 becomes 14.
        text = ::HintText(s.Role, static_cast<int>(p.x()), static_cast<int>(p.y()));
    }
    return text;
}

void TableChartArea::ShowHint(const QString& text) {
    ShowHint(text, kHintOffset);
}

// A pressed point's hint shows after the usual delay, when the cursor comes to rest.
void TableChartArea::ChartPress(QMouseEvent* event) {
    // Returning here refuses the zoom rectangle as well, because the base class clears the
    // permission before it calls this hook.
    if (!table_) return;
    const QPoint at = event->position().toPoint();
    SetZoomAllowed(
        table_->ChartPress(Frame(), at.x(), at.y(), HeldModifiers(event).Has(Modifier::Alt)));
    const QString text = HintAt(at);
    if (text.isEmpty()) return HideHint();
    ShowHintOnRest(text, kHintOffset);
}

void TableChartArea::ChartMove(QMouseEvent* event) {
    if (!table_) return;
    const QPoint at = event->position().toPoint();
    const Qt::MouseButtons held = event->buttons();
    if (!(held & (Qt::LeftButton | Qt::RightButton))) FollowButtonColumn(at);
    const ModifierKeys keys = HeldModifiers(event);
    // The Dragging flag lets an edit go on after Alt is released, as long as the zoom button stays
    // down. The early return keeps the hover hint out of an edit.
    if ((keys.Has(Modifier::Alt) || table_->Dragging) && (held & ZoomButton())) {
        table_->ChartDragTo(Frame(), at.x(), at.y(), keys);
        return;
    }
    const QString text = HintAt(at);
    if (text.isEmpty()) return HideHint();
    ShowHint(text, kHintOffset);
}

void TableChartArea::ChartRelease(QMouseEvent* event) {
    (void)event;
    // The base class has already zoomed onto a finished rectangle by now. What this cancels is a
    // rectangle still being drawn when another button is released.
    SetZoomAllowed(false);
    HideHint();
}

void TableChartArea::ChartDoubleClick(QMouseEvent* event) {
    if (table_) table_->ChartDoubleClick(Frame(), HeldModifiers(event));
}

void TableChartArea::ChartUndoZoom() {
    ResetAxes();
    if (table_) table_->Redraw();
}

TableChartView::TableChartView(QWidget* parent) : QWidget(parent) {
    PlaceArea(this);
}

TableChartView::~TableChartView() {
    // The pointer is raw, so the table must still exist here or have been cleared through Unbind
    // beforehand.
    if (table_) table_->DetachView(this);
}

void TableChartView::Bind(Table* table) {
    if (table_) table_->DetachView(this);
    table_ = table;
    area_->Bind(table);
}

// Clears both pointers without calling back into the table, so destroying the view afterwards does
// not touch the table either.
void TableChartView::Unbind() {
    table_ = nullptr;
    area_->Bind(nullptr);
}

void TableChartView::SetParamEdits(std::array<QLineEdit*, 8> edits, int block) {
    // Block 2 goes to slot 1 and any other number to slot 0. The boxes are held by QPointer, so
    // one deleted later reads as null and is skipped.
    auto& to = edits_[block == 2 ? 1 : 0];
    for (size_t k = 0; k < edits.size(); ++k) to[k] = edits[k];
}

void TableChartView::SetZoomOnRightButton(bool right) {
    area_->SetZoomOnRightButton(right);
}

bool TableChartView::ZoomOnRightButton() const {
    return area_->ZoomOnRightButton();
}

void TableChartView::Redraw() {
    area_->Redraw();
}

void TableChartView::ShowParams(int block, const ParamTexts& texts) {
    const int b = block == 2 ? 1 : 0;
    shown_[b] = texts;
    for (size_t k = 0; k < texts.size(); ++k)
        if (edits_[b][k]) edits_[b][k]->setText(texts[k]);
}

// A box that is not bound keeps what the block last showed, so reading never zeroes a
// parameter that no box holds.
ParamTexts TableChartView::ReadParams(int block) const {
    const int b = block == 2 ? 1 : 0;
    ParamTexts texts = shown_[b];
    for (size_t k = 0; k < texts.size(); ++k)
        if (edits_[b][k]) texts[k] = edits_[b][k]->text();
    return texts;
}

void TableChartView::SetUpChart(bool trainedShown) {
    area_->SetUpChart(trainedShown);
}

void TableChartView::SetUpSecondTable() {
    area_->SetUpSecondTable();
}

void TableChartView::ShowHint(const QString& text) {
    area_->ShowHint(text);
}
