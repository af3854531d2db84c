// The log chart's model side beyond drawing: set-up, axis titles, zoom and un-zoom on the view
// stack, pan, edits of the main table from the "Tab" curve, toggle buttons and hint texts.
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "common/Numbers.h"
#include "log/Log_iat_ect_corr.h"
#include "tables/Table_iat_ect_corr.h"

namespace {

constexpr double kInitialTimeMax = 10000;  // an empty chart shows ten seconds
constexpr double kInitialValueMin = -30;
constexpr double kInitialValueMax = 300;
constexpr int kTpsSeries = 1;

const char* const kValueTitle = "Уровень сигнала";
const char* const kTimeTitle = "Время";

const LogCurve* FindCurve(const std::vector<LogCurve>& curves, const QString& title) {
    for (const LogCurve& c : curves)
        if (c.Title == title) return &c;
    return nullptr;
}

QString WholeNumber(double v) {
    return QString::number(RoundHalfEven(v));
}

int LimitCode(double v) {
    return static_cast<int>(std::clamp<int64_t>(RoundHalfEven(v), 0, kMaxCode));
}

}  // namespace

void Log::InitChart(ILogView* view, class Table* table) {
    View = view;
    Table = table;
    SetAxisTitles(QString::fromUtf8(kValueTitle), QString::fromUtf8(kTimeTitle));
    SetAxisRanges(0, kInitialTimeMax, kInitialValueMin, kInitialValueMax);
    SeriesButtonDown.fill(true);
    SeriesButtonDown[kTpsSeries] = false;
    SeriesButtonDown[kMafMarkersButton] = false;
    for (int b = 0; b < kLogSeriesButtons; ++b) SeriesButtonClick(b, SeriesButtonDown[b]);
    DrawnCurves.clear();
    Clear();
    Logging = 0;
    DataPresent = 0;
}

void Log::SetView(ILogView* view) {
    View = view;
}

void Log::DetachView(const ILogView* view) {
    if (View == view) View = nullptr;
}

void Log::SetAxisTitles(const QString& valueTitle, const QString& timeTitle) {
    ValueAxisTitle = valueTitle;
    TimeAxisTitle = timeTitle;
    if (View) View->ShowAxisTitles(valueTitle, timeTitle);
}

int32_t Log::TimeToRow(double time) {
    // The time is taken in whole milliseconds first, as the chart's time values are.
    constexpr double kLow = std::numeric_limits<int32_t>::min() * 10.0;
    constexpr double kHigh = std::numeric_limits<int32_t>::max() * 10.0;
    if (std::isnan(time)) return 0;
    const double ms = std::clamp(std::nearbyint(time), kLow, kHigh);
    return static_cast<int32_t>(std::floor(ms / 10));
}

void Log::ChartZoom(double timeMin, double timeMax, double valueMin, double valueMax) {
    SetAxisRanges(timeMin, timeMax, valueMin, valueMax);
    ViewFirst = TimeToRow(timeMin);
    ViewLast = TimeToRow(timeMax);
    ViewStack.push_back({ViewFirst, ViewLast, valueMin, valueMax});
    SetDecimation(ViewLast - ViewFirst);
    Redraw(Decimation);
}

void Log::ChartUndoZoom() {
    if (ViewStack.size() < 2) return;
    ViewStack.pop_back();
    const TZoomBufer e = ViewStack.back();
    try {
        SetAxisRanges(RowToTime(e.First), RowToTime(e.Last), e.LeftMin, e.LeftMax);
        ViewFirst = e.First;
        ViewLast = e.Last;
        SetDecimation(e.Last - e.First);
        Redraw(Decimation);
    } catch (const std::exception&) {
        // The chart could not take the view; the entry already removed stays removed.
    }
}

void Log::ChartPan(double timeMin, double timeMax, double valueMin, double valueMax) {
    SetAxisRanges(timeMin, timeMax, valueMin, valueMax);
    ViewFirst = TimeToRow(timeMin);
    ViewLast = TimeToRow(timeMax);
    Redraw(Decimation);
    if (ViewStack.size() < 3) return;
    // An un-zoom after a pan returns to the earlier zoom level around the place panned to.
    TZoomBufer& below = ViewStack[ViewStack.size() - 2];
    const int64_t halfWidth = (int64_t{below.Last} - below.First) / 2;
    const int64_t centre = (int64_t{ViewFirst} + ViewLast) / 2;
    below.First = static_cast<int32_t>(centre - halfWidth);
    below.Last = static_cast<int32_t>(centre + halfWidth);
}

void Log::SetTableValue(int maf, int value, ModifierKeys keys) {
    if (Table) Table->SetTab1Point(std::clamp(maf, 0, kMaxCode), value, keys);
}

bool Log::EditTableAt(double time, double value, ModifierKeys keys) {
    bool set = false;
    const LogCurve* maf = FindCurve(DrawnCurves, QStringLiteral("MAF"));
    const int i = maf ? NearestPointByTime(maf->X, std::max(time, 0.0)) : -1;
    if (i >= 0) {
        const int m = LimitCode(maf->Y[i]);
        if (m > MafLimit) {
            SetTableValue(m, LimitCode(value), keys);
            set = true;
        }
    }
    Redraw(Decimation);
    return set;
}

void Log::SeriesButtonClick(int button, bool down) {
    if (button < 0 || button >= kLogSeriesButtons) return;
    SeriesButtonDown[button] = down;
    if (!View) return;
    if (button == kMafMarkersButton)
        View->ShowMafMarkers(down);
    else
        View->ShowSeries(button, down);
}

int Log::NearestPointByTime(const std::vector<double>& x, double time) {
    const int n = static_cast<int>(x.size());
    // Points are found between two neighbours only: a single point finds none.
    if (n < 2 || !(time >= x.front()) || time > x.back()) return -1;
    // The last point at or before the time; half-way goes to the later point.
    const int i = static_cast<int>(std::upper_bound(x.begin(), x.end(), time) - x.begin()) - 1;
    if (i >= n - 1) return n - 1;
    return time < (x[i] + x[i + 1]) / 2 ? i : i + 1;
}

int Log::PointNearTime(const std::vector<double>& x, double time) {
    if (x.empty()) return -1;
    if (time < x.front()) return 0;
    if (time > x.back()) return static_cast<int>(x.size()) - 1;
    return std::max(NearestPointByTime(x, time), 0);
}

QString Log::PressHintText(int series, int index) const {
    if (series < 0 || series >= static_cast<int>(DrawnCurves.size())) return {};
    const LogCurve& c = DrawnCurves[series];
    if (index < 0 || index >= static_cast<int>(c.Y.size())) return {};
    return WholeNumber(c.Y[index]) + "  " + StepText;
}

// A horizontal line has two points, the first and the last drawn row: the "O2" it tells is the
// curve's at the cursor's time, not at the line's point.
QString Log::MoveHintText(int series, int index, double time) const {
    if (series < 0 || series >= static_cast<int>(DrawnCurves.size())) return {};
    const LogCurve& c = DrawnCurves[series];
    if (index < 0 || index >= static_cast<int>(c.Y.size())) return {};
    QString text = c.Title + "=" + WholeNumber(c.Y[index]) + "\n";
    const LogCurve* o2 = FindCurve(DrawnCurves, QStringLiteral("O2"));
    const int at = series >= kLogDataSeries && o2 ? PointNearTime(o2->X, time) : index;
    if (o2 && at >= 0 && at < static_cast<int>(o2->Y.size()))
        text += "O2=" + WholeNumber(o2->Y[at]) + "\n";
    return text + StepText;
}

QString Log::EditHintText(double value) const {
    return QString::number(LimitCode(value)) + "  " + StepText;
}
