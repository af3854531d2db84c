/*
 * Keeps the state of the table model and passes changes on to the charts. Two blocks of 392
 * entries carry curve, parameters and correction cells; learned values and anchor marks lie in
 * vectors beside them. A point edit clamps its value, writes it, joins the anchors when Shift is
 * held, redraws and then pushes an undo entry, so the entry holds the finished state. Parameters
 * pass between stored bytes and shown text through one pair of conversions. InitChart binds the
 * view that InitSecondTable draws on, and dashboard redraws do nothing until AttachDashboard has
 * run.
 */
#include "tables/Table_iat_ect_corr.h"

#include <algorithm>
#include <limits>

#include "common/Numbers.h"
#include "tables/TableRanges.h"

namespace {

// Shown percent = stored value times the extended reciprocal of the double 1.28: a hair below
// 0.78125, so that exact halves round toward zero (48 shows 37, not 38).
const long double kStoredToPercent = 1.0L / 1.28;
// The same double as in the reciprocal, so both directions agree: 50 % is stored as 64, and 64
// shows as 50.
const long double kPercentToStored = 1.28;
constexpr int kEnrichmentZero = 128;

// Relies on the enum order: the entries 259 to 262 lie between the two bounds.
bool IsPercentParam(int entry) {
    return entry >= kEnleanmentFactor && entry <= kSmoothRpm;
}

int ShownValue(int entry, int stored) {
    // Signed around 128: stored 0 shows -100, 128 shows 0 and 255 shows 99.
    if (entry == kEnrichmentFactor)
        return static_cast<int>(RoundHalfEven((stored - kEnrichmentZero) * kStoredToPercent));
    if (IsPercentParam(entry)) return static_cast<int>(RoundHalfEven(stored * kStoredToPercent));
    return stored;
}

// Stored parameters stay within a byte: 100 % enrichment would otherwise be 256, whose low byte
// 0 leaves the program as -100 %.
int StoredValue(int entry, int64_t shown) {
    // kMafTime and kTreshold are stored as typed, within the clamp; kTpsThreshold ignores the text
    // and is always 255.
    int64_t stored = shown;
    if (entry == kEnrichmentFactor)
        stored = kEnrichmentZero + RoundHalfEven(shown * kPercentToStored);
    else if (IsPercentParam(entry))
        stored = RoundHalfEven(shown * kPercentToStored);
    else if (entry == kTpsThreshold)
        stored = kMaxCode;
    return static_cast<int>(std::clamp<int64_t>(stored, 0, kMaxCode));
}

// Reads a decimal integer as the C library's atol does: leading blanks, an optional sign, then
// digits up to the first other character; no digits gives 0. Saturates instead of overflowing.
int64_t ParseAtol(const QString& text) {
    constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
    int pos = 0;
    const int n = static_cast<int>(text.size());
    auto blank = [](QChar c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (pos < n && blank(text[pos])) ++pos;
    bool negative = false;
    if (pos < n && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    int64_t value = 0;
    // The value is at most the limit before each multiplication, so the product fits 64 bits.
    for (; pos < n && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        value = std::min(kLimit, value * 10 + (text[pos].unicode() - '0'));
    return negative ? -value : value;
}

}  // namespace

QString FormatInt(int n) {
    return QString::number(n);
}

// A negative cell becomes its two's complement byte, -5 as 251, which BlockFromBytes turns back
// into -5.
QByteArray BlockToBytes(const std::vector<int>& block) {
    QByteArray bytes(static_cast<qsizetype>(block.size()), '\0');
    for (size_t i = 0; i < block.size(); ++i) bytes[i] = static_cast<char>(block[i] & 0xFF);
    return bytes;
}

std::vector<int> BlockFromBytes(const QByteArray& bytes) {
    std::vector<int> block(kTableSize, 0);
    const int n = std::min<int>(kTableSize, static_cast<int>(bytes.size()));
    for (int i = 0; i < n; ++i) {
        const auto byte = static_cast<uint8_t>(bytes[i]);
        block[i] = i >= kIatAt ? static_cast<int8_t>(byte) : byte;
    }
    return block;
}

// The vectors get their full length here, so clamped indices are valid before InitChart runs.
Table::Table(TVorkaBroadcaster* bus)
    : Bus(bus),
      Tab1(kTableSize, 0),
      Tab2(kTableSize, 0),
      Tab1Marks(kTableSize, 0),
      Tab2Marks(kTableSize, 0),
      TrainedMarks(kCodes, 0),
      Trained(kCodes, 0) {}

// The views outlive or precede the table in no fixed order: they forget it here.
Table::~Table() {
    if (View) View->Unbind();
    if (Dashboard) Dashboard->Unbind();
}

std::vector<int>& Table::Block(int block) {
    return block == 2 ? Tab2 : Tab1;
}

void Table::InitChart(ITableView* view, bool trainedShown) {
    View = view;
    TrainedShown = trainedShown;
    ActiveSeries = SeriesRole::Tab1;
    if (View) View->SetUpChart(trainedShown);
    Toyota = 0;
    InterpolateEnds = 0;
    DashboardAttached = false;
    // Keeps the values already there: a chart bound to a filled table still shows its curve, and
    // only parameters and marks are reset.
    Tab1.resize(kTableSize, 0);
    Trained.resize(kCodes, 0);
    ClearAllMarks();
    SetDefaultParams(1);
    ShowParams(1);
    Redraw();
    PushHistory();
}

void Table::InitSecondTable() {
    if (View) View->SetUpSecondTable();
    ActiveSeries = SeriesRole::Tab1;
    Tab2.resize(kTableSize, 0);
    SetDefaultParams(2);
    ShowParams(2);
    Redraw();
}

void Table::AttachDashboard() {
    MafBeg = MafEnd = 0;
    Correction = 0;
    LiveMaf = LiveOut = 0;
    DashboardAttached = true;
    RedrawDashboard();
}

void Table::SetDashboard(IDashboardView* dashboard) {
    Dashboard = dashboard;
}

void Table::DetachView(const ITableView* view) {
    // Compared first, so that a view closing late does not drop one bound after it.
    if (View == view) View = nullptr;
}

void Table::DetachDashboard(const IDashboardView* dashboard) {
    if (Dashboard == dashboard) Dashboard = nullptr;
}

void Table::SetActiveSeries(SeriesRole role) {
    ActiveSeries = role;
}

SeriesRole Table::GetActiveSeries() const {
    return ActiveSeries;
}

void Table::Redraw() {
    if (View) View->Redraw();
    RedrawDashboard();
}

void Table::RedrawDashboard() {
    if (!DashboardAttached) return;
    if (View) View->RedrawDashboard();
    if (Dashboard) Dashboard->RedrawDashboard();
}

void Table::SetDefaultParams(int block) {
    // In stored form; the edits show 4, 5, 0, 50, 100, 100, 100 and 255.
    static constexpr std::array<int, kParamCount> kDefaults = {4, 5, 128, 64, 128, 128, 128, 255};
    std::copy(kDefaults.begin(), kDefaults.end(), Block(block).begin() + kParamsAt);
}

void Table::ShowParams(int block) {
    if (!View) return;
    const std::vector<int>& b = Block(block);
    ParamTexts texts;
    for (int k = 0; k < kParamCount; ++k)
        texts[k] = FormatInt(ShownValue(kParamsAt + k, b[kParamsAt + k]));
    View->ShowParams(block == 2 ? 2 : 1, texts);
}

// Without edit boxes bound there is nothing to read: the stored parameters stand.
void Table::ReadParams(int block) {
    if (!View) return;
    const ParamTexts texts = View->ReadParams(block == 2 ? 2 : 1);
    std::vector<int>& b = Block(block);
    // Text without digits counts as 0, which for enrichment is stored as 128.
    for (int k = 0; k < kParamCount; ++k)
        b[kParamsAt + k] = StoredValue(kParamsAt + k, ParseAtol(texts[k]));
}

int Table::GetTab1Point(int i) const {
    return Tab1[ClampCode(i)];
}

void Table::SetTab1Point(int i, int value, ModifierKeys keys) {
    i = ClampCode(i);
    value = ClampCode(value);
    Tab1[i] = value;
    // Keeps a learned point learned, since IsLearned compares the two values.
    if (Trained[i] > 0) Trained[i] = value;
    if (!keys.Has(Modifier::Shift)) {
        ClearAllMarks();
    } else {
        Tab1Marks[i] = kMarked;
        InterpolateMarked(keys.Has(Modifier::Ctrl), i, Toyota);
    }
    Redraw();
    PushHistory();
}

void Table::ClearAllMarks() {
    Tab1Marks.assign(kTableSize, 0);
    Tab2Marks.assign(kTableSize, 0);
    TrainedMarks.assign(kCodes, 0);
}

void Table::SetToyota(int flag) {
    Toyota = flag;
}

void Table::SetInterpolateEnds(int flag) {
    InterpolateEnds = flag;
}

void Table::SetMaxMaf(int code) {
    MaxMafLine = code;
    Redraw();
}

void Table::SetMaxMafAnyway(int code) {
    MaxMafAnywayLine = code;
    Redraw();
}

bool Table::IsLearned(int i) const {
    i = ClampCode(i);
    // An unlearned entry holds 0, so this is also true where the table value is 0.
    return Trained[i] == Tab1[i];
}

int Table::NearestLearnedCode(int code) const {
    code = ClampCode(code);
    if (IsLearned(code)) return code;
    int above = kCodes;
    for (int i = code + 1; i < kCodes && above == kCodes; ++i)
        if (IsLearned(i)) above = i;
    int below = -1;
    for (int i = code - 1; i >= 0 && below == -1; --i)
        if (IsLearned(i)) below = i;
    // Learned codes 10 and 21 give 15: code 15 goes to 10, code 16 to 21. With nothing learned
    // above, above stays 256, so a caller checks the range before using the result as an index.
    const int mid = (above + below) / 2;  // both sum to at least 0: rounds down
    return code > mid ? above : below;
}

void Table::SetPoint(int code, int value, ModifierKeys keys) {
    const bool shift = keys.Has(Modifier::Shift);
    if (!shift) ClearAllMarks();
    code = ClampCode(code);
    // Relies on the order of SeriesRole: the second table's roles start at Tab2.
    const bool second = ActiveSeries >= SeriesRole::Tab2;
    std::vector<int>& values = second ? Tab2 : Tab1;
    std::vector<int>& marks = second ? Tab2Marks : Tab1Marks;
    auto write = [shift](std::vector<int>& to, std::vector<int>& toMarks, int at, int v) {
        to[at] = v;
        if (shift) toMarks[at] = kMarked;
    };
    int shownX = code;
    switch (ActiveSeries) {
        case SeriesRole::Tab1:
        case SeriesRole::Tab2:
            value = ClampCode(value);
            write(values, marks, code, value);
            if (!second && Trained[code] > 0) Trained[code] = value;
            break;
        case SeriesRole::Trained:
            value = ClampCode(value);
            // The learned series takes no value of its own: dropped at or above the curve the
            // point is learned, below it unlearned. With Tab1 at 100, 120 stores 100 and 80 stores
            // 0.
            write(Trained, TrainedMarks, code, value >= Tab1[code] ? Tab1[code] : 0);
            break;
        case SeriesRole::IatCorr:
        case SeriesRole::IatCorr2:
            value = ClampCell(value);
            // Four codes share a cell: code 130 writes cell 32, entry 296, and the hint names 128,
            // the cell's first code.
            write(values, marks, kIatAt + (code >> 2), value);
            shownX = code & ~3;
            break;
        case SeriesRole::EctCorr:
        case SeriesRole::EctCorr2:
            value = ClampCell(value);
            write(values, marks, kEctAt + (code >> 2), value);
            shownX = code & ~3;
            break;
        default:  // the two lines are never edited
            break;
    }
    if (View) View->ShowHint(HintText(ActiveSeries, shownX, value));
    // Runs whichever series is active, since the interpolation also fills marked cells and Tab2.
    if (shift) InterpolateMarked(keys.Has(Modifier::Ctrl), code, Toyota);
    Redraw();
    PushHistory();
}

void Table::SetLiveValues(int maf, int out, int tps, int iat, int ect, int iatCorr, int ectCorr) {
    (void)tps;  // the throttle is not drawn
    // LiveIat and LiveEct are more than display values: ApplyCorrectionToIatEct picks its cell by
    // them.
    LiveMaf = maf;
    LiveOut = out;
    LiveIat = iat;
    LiveEct = ect;
    LiveIatCorr = iatCorr;
    LiveEctCorr = ectCorr;
    RedrawDashboard();
}

void Table::SetDashboardColor(AutocorrDecision state) {
    DashboardState = state;
    RedrawDashboard();
}
