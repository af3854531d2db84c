// Chart geometry, the hit test and the mouse handling of the table and dashboard charts, kept
// free of widgets: the chart views hand in the plot frame and the mouse position.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/Numbers.h"
#include "tables/ChartFrame.h"
#include "tables/TableRanges.h"
#include "tables/Table_iat_ect_corr.h"

namespace {

constexpr int kGrabTable = 5;       // a table chart press grabs the curve within 4 pixels
constexpr int kGrabDashboard = 15;  // a dashboard press grabs it within 14 pixels
constexpr int kSnapCodes = 10;      // learned points within 9 codes are picked and snapped to
constexpr int kDragCodes = 5;       // a dashboard drag moves a learned point within 4 codes
constexpr int kLineTop = 255;       // the "MaxMaf" lines of the table chart end here

bool IsCorrection(SeriesRole role) {
    return role == SeriesRole::IatCorr || role == SeriesRole::EctCorr ||
           role == SeriesRole::IatCorr2 || role == SeriesRole::EctCorr2;
}

bool IsIat(SeriesRole role) {
    return role == SeriesRole::IatCorr || role == SeriesRole::IatCorr2;
}

// Sifts out the -1 that a hit without a learned point carries, before the code is used as an
// index.
bool IsCode(int code) {
    return code >= 0 && code <= kMaxCode;
}

// The point whose pixel distance a hit test measures: the pressed code on "Tab1", its cell on
// the first block's corrections; no point on the other series.
int MeasuredPoint(SeriesRole role, int code) {
    if (role == SeriesRole::Tab1) return code;
    // Cells stand four codes apart, so code 128 belongs to cell 32, and 255, the result beyond the
    // last point, to cell 63.
    if (role == SeriesRole::IatCorr || role == SeriesRole::EctCorr) return code >> 2;
    return -1;
}

void Codes(const std::vector<int>& values, std::vector<double>& x, std::vector<double>& y) {
    x.resize(kCodes);
    y.resize(kCodes);
    for (int i = 0; i < kCodes; ++i) {
        x[i] = i;
        y[i] = values[i];
    }
}

// Copies the group of cells that starts at offset first of a block, placing cell k at code 4 * k
// so that corrections share the code axis with the main curve.
void Cells(const std::vector<int>& block, int first, std::vector<double>& x,
           std::vector<double>& y) {
    x.resize(kCells);
    y.resize(kCells);
    for (int k = 0; k < kCells; ++k) {
        x[k] = 4 * k;
        y[k] = block[first + k];
    }
}

void VerticalLine(int at, std::vector<double>& x, std::vector<double>& y) {
    x.assign(2, at);
    y = {0, kLineTop};
}

}  // namespace

// With the axis at 0 to 300 over pixel columns 0 to 600, column 300 gives 150, while column 560
// gives 280 and is limited to 255. A frame without width or height gives 0 instead of dividing by
// zero.
float ChartFrame::CodeValue(int x) const {
    if (Empty()) return 0;
    const auto d =
        static_cast<float>(BottomMin + (BottomMax - BottomMin) * (x - Left) / (Right - Left));
    return std::clamp(d, 0.0f, static_cast<float>(kMaxCode));
}

int ChartFrame::Value(int y) const {
    if (Empty()) return 0;
    // Pixel rows grow downwards, so the height is measured up from Bottom: with -30 to 300 over
    // rows 0 to 330, row 100 gives 200.
    const long double v =
        LeftMin + static_cast<long double>(LeftMax - LeftMin) * (Bottom - y) / (Bottom - Top);
    // Limited while still 64 bits wide, so that an extreme zoom cannot overflow the int.
    return static_cast<int>(std::clamp<int64_t>(RoundHalfEven(v), -1000000, 1000000));
}

double ChartFrame::PixelX(double value) const {
    // The inverse of CodeValue divides by the axis range, so here an empty range is the case to
    // guard, not an empty pixel span.
    if (BottomMax == BottomMin) return Left;
    return Left + (value - BottomMin) * (Right - Left) / (BottomMax - BottomMin);
}

double ChartFrame::PixelY(double value) const {
    if (LeftMax == LeftMin) return Bottom;
    return Bottom - (value - LeftMin) * (Bottom - Top) / (LeftMax - LeftMin);
}

QString HintText(SeriesRole role, int x, int y) {
    QString prefix = "MAF=", infix = "  OUT=";
    if (IsCorrection(role)) {
        prefix = IsIat(role) ? "IAT=" : "ECT=";
        infix = IsIat(role) ? "  IATCorr=" : "  ECTCorr=";
    }
    return prefix + FormatInt(x) + infix + FormatInt(y);
}

int NearestPointCode(const std::vector<double>& xs, float d) {
    // Writing i + 1 < size keeps an empty list from wrapping around; with fewer than two points
    // the result is kMaxCode. Between points 8 and 12, 9.9 gives 8 and 10 gives 12.
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        const double x0 = xs[i], x1 = xs[i + 1], m = (x0 + x1) / 2;
        if (x0 <= d && d < m) return static_cast<int>(x0);
        if (m <= d && d <= x1) return static_cast<int>(x1);
    }
    return kMaxCode;
}

void Table::SeriesPoints(SeriesRole role, std::vector<double>& x, std::vector<double>& y) const {
    switch (role) {
        case SeriesRole::Tab1:
            return Codes(Tab1, x, y);
        case SeriesRole::IatCorr:
            return Cells(Tab1, kIatAt, x, y);
        case SeriesRole::EctCorr:
            return Cells(Tab1, kEctAt, x, y);
        case SeriesRole::Trained:
            return Codes(Trained, x, y);
        case SeriesRole::MaxMaf:
            return VerticalLine(MaxMafLine, x, y);
        case SeriesRole::MaxMafAnyway:
            return VerticalLine(MaxMafAnywayLine, x, y);
        case SeriesRole::Tab2:
            return Codes(Tab2, x, y);
        case SeriesRole::IatCorr2:
            return Cells(Tab2, kIatAt, x, y);
        case SeriesRole::EctCorr2:
            return Cells(Tab2, kEctAt, x, y);
    }
    // Reached only by a role outside the enumerators; clearing leaves no points from an earlier
    // call.
    x.clear();
    y.clear();
}

TableHit Table::HitTest(const ChartFrame& frame, SeriesRole role, int x, int y) const {
    TableHit h;
    // The untouched result has Dy at 10000 and LearnedCode at -1, so a press outside the plot
    // fails both the grab test and the learned point test of the callers.
    if (frame.Empty() || !frame.Inside(x, y)) return h;
    std::vector<double> xs, ys;
    SeriesPoints(role, xs, ys);
    h.CursorValue = frame.Value(y);
    h.Code = h.PointCode = NearestPointCode(xs, frame.CodeValue(x));
    h.LearnedCode = NearestLearnedCode(h.Code);
    const int at = MeasuredPoint(role, h.Code);
    // Series without a measured point keep the distances at 10000 and so can't be grabbed,
    // although their code and cursor value are filled in.
    if (at >= 0 && at < static_cast<int>(xs.size())) {
        h.PointValue = static_cast<int>(ys[at]);
        h.Dx = x - static_cast<int>(std::lround(frame.PixelX(xs[at])));
        // Distances are in whole pixels; a positive Dy means that the mouse is below the point.
        h.Dy = y - static_cast<int>(std::lround(frame.PixelY(ys[at])));
    }
    return h;
}

int Table::CodeAt(const ChartFrame& frame, int x) const {
    // The "Tab1" points stand at every code: the midpoint rule over 0, 1, ..., 255.
    const float d = frame.CodeValue(x);
    // 12.4 gives 12 and 12.5 gives 13. The half is added in double because in single precision a
    // value just under 0.5 could round up to 1.
    return std::min(kMaxCode, static_cast<int>(std::floor(static_cast<double>(d) + 0.5)));
}

// Remembers the press position for the drag or double click that follows. Returns true only when
// the curve was not grabbed and alt is not held; alt alone does not prevent a grab.
bool Table::ChartPress(const ChartFrame& frame, int x, int y, bool alt) {
    MouseDownX = x;
    MouseDownY = y;
    Dragging = false;
    const TableHit h = HitTest(frame, ActiveSeries, x, y);
    if (h.Dy > -kGrabTable && h.Dy < kGrabTable) Dragging = true;
    return !(alt || Dragging);
}

void Table::ChartDragTo(const ChartFrame& frame, int x, int y, ModifierKeys keys) {
    if (frame.Empty() || !frame.Inside(x, y)) return;
    // The code comes from the press column and only the value from the current row, so moving
    // sideways during a drag never spills over to neighbouring codes.
    SetPoint(CodeAt(frame, MouseDownX), frame.Value(y), keys);
}

// Takes no position of its own: it edits where the last recorded mouse position lies, so a press
// has to come first.
void Table::ChartDoubleClick(const ChartFrame& frame, ModifierKeys keys) {
    if (frame.Empty() || !frame.Inside(MouseDownX, MouseDownY)) return;
    SetPoint(CodeAt(frame, MouseDownX), frame.Value(MouseDownY), keys);
}

void Table::SendPick(bool cleared, int index, int dy) {
    if (!Bus) return;
    TMsgPickTablePoint msg;
    msg.Cleared = cleared ? 1 : 0;
    msg.Index = index;
    msg.Dy = dy;
    Bus->Broadcast(msg);
}

// A press outside the plot picks nothing: there is no table point under it.
bool Table::DashboardPress(const ChartFrame& frame, int x, int y) {
    MouseDownX = x;
    MouseDownY = y;
    // Cleared before the plot check below, so a press outside also ends an earlier drag.
    Dragging = false;
    const TableHit h = HitTest(frame, SeriesRole::Tab1, x, y);
    DashboardLearnedCode = h.LearnedCode;
    if (frame.Empty() || !frame.Inside(x, y)) return true;
    Dragging = h.Dy > -kGrabDashboard && h.Dy < kGrabDashboard;
    // With a learned point at 100, a press at 109 picks 100 and a press at 110 picks 110.
    const bool nearLearned = IsCode(h.LearnedCode) && std::abs(h.Code - h.LearnedCode) < kSnapCodes;
    SendPick(false, nearLearned ? h.LearnedCode : h.Code, h.Dy);
    return !Dragging;
}

void Table::DashboardMove(const ChartFrame& frame, int x, int y, bool leftHeld, bool parked,
                          ModifierKeys keys) {
    if (parked) {
        CursorX = CursorY = 0;
        return;
    }
    // The position follows the mouse only while the button is up. Once it is held, the press
    // column and row stay fixed, which the drag below and DashboardRelease rely on.
    if (!leftHeld) {
        MouseDownX = x;
        MouseDownY = y;
    }
    if (frame.Empty()) return RedrawDashboard();
    const int value = frame.Value(y);
    const int code = CodeAt(frame, MouseDownX);
    if (!frame.Inside(x, y)) {
        CursorX = CursorY = 0;
        return RedrawDashboard();
    }
    CursorX = code;
    CursorY = value;
    const TableHit h = HitTest(frame, SeriesRole::Tab1, x, y);
    // Refreshed on each move inside the plot, so a drag works on the learned point nearest to the
    // mouse now, not the one found at the press.
    DashboardLearnedCode = h.LearnedCode;
    const bool nearCurve = h.Dy > -kGrabDashboard && h.Dy < kGrabDashboard;
    // Close to the curve the cursor snaps onto the learned point and shows its Tab1 value instead
    // of the mouse's.
    if (nearCurve && IsCode(h.LearnedCode) && std::abs(h.Code - h.LearnedCode) < kSnapCodes) {
        CursorX = h.LearnedCode;
        CursorY = Tab1[h.LearnedCode];
    }
    if (Dragging && leftHeld && IsCode(DashboardLearnedCode)) DragLearnedPoint(code, value, keys);
    RedrawDashboard();
}

// The dashboard draws the output codes: its drag edits "Tab1" whatever series the table
// chart has active, so a correction cell is never written from an airflow position.
void Table::DragLearnedPoint(int code, int value, ModifierKeys keys) {
    const int n = DashboardLearnedCode;
    if (std::abs(n - code) < kDragCodes) {
        // A point before LearnedBegin is written at LearnedBegin: with 38 dragged and LearnedBegin
        // at 40, code 40 changes.
        const int p = std::max(n, LearnedBegin);
        const SeriesRole active = ActiveSeries;
        ActiveSeries = SeriesRole::Tab1;
        try {
            SetPoint(p, value, keys);
        } catch (...) {
            // The table chart's own series must come back even when SetPoint throws, or later
            // edits there would go to Tab1.
            ActiveSeries = active;
            throw;
        }
        ActiveSeries = active;
        // The learned value is set along with the Tab1 point, limited to the code range, so that
        // both follow the drag.
        Trained[p] = ClampCode(value);
        if (LearnedBegin >= n) SetBeginAsLearned(p, 0, false);
    }
    // Runs even when the point was too far from the press column to be moved.
    InterpolateLearned(InterpolateEnds, n, Toyota);
}

void Table::DashboardRelease(int y, bool zoomAllowed) {
    // Compares with the press row, so a click without vertical movement uploads nothing; neither
    // does a release while zooming is allowed.
    if (y != MouseDownY && !zoomAllowed) UploadToRam();
}

void Table::DashboardDoubleClick(const ChartFrame& frame) {
    if (frame.Empty() || !frame.Inside(MouseDownX, MouseDownY)) return;
    const int code = CodeAt(frame, MouseDownX);
    const bool cleared = IsLearned(code);
    // Toggles the point: a learned code goes to 0, another takes its current Tab1 value and so
    // starts on the curve.
    Trained[code] = cleared ? 0 : Tab1[code];
    SendPick(cleared, code, 0);
    // Interpolation follows the toggle and precedes the redraw, so the chart shows the learned
    // values as they end up.
    InterpolateLearned(InterpolateEnds, DashboardLearnedCode, Toyota);
    Redraw();
}
