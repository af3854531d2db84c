#pragma once
// The replacement table: one or two table blocks, their parameters, learned values, anchor marks,
// the correction window, the undo history with its file, the ".tab" files and the exchange with
// the converter. The charts bind to it through ITableView.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "common/ModifierKeys.h"
#include "common/Progress.h"
#include "link/Rxtx.h"
#include "link/Vorkabroadcaster.h"
#include "tables/ChartFrame.h"
#include "tables/ITableView.h"
#include "tables/SlotBlocks.h"

// Layout of a table block: 392 entries, the unit of exchange with the converter and the files.
constexpr int kTableSize = 392;  // entries of a block
constexpr int kCodes = 256;      // output codes 0..255, one per airflow code
constexpr int kParamsAt = 256;   // the eight parameters 256..263
constexpr int kParamCount = 8;
constexpr int kIatAt = 264;  // intake-air correction cells 264..327
constexpr int kEctAt = 328;  // coolant correction cells 328..391
constexpr int kCells = 64;   // cells of each kind; a cell covers four temperature codes
constexpr int kCellMin = -30;
constexpr int kCellMax = 30;
constexpr int kMarked = 255;  // an anchor mark
constexpr int kMaxCode = 255;

// Parameter entries of a block.
enum ParamEntry {
    kMafTime = 256,
    kTreshold,
    kEnrichmentFactor,
    kEnleanmentFactor,
    kSmoothMaf,
    kSmoothTps,
    kSmoothRpm,
    kTpsThreshold,
};

constexpr int kHistoryMax = 32000;  // snapshots held before the history becomes a ring
constexpr const char* kHistoryFileName = "UndoRedoHistory.his";

// One undo/redo snapshot of a table's six vectors and its links. Values are held in 16 bits,
// the width of the history file; every value a table holds fits.
struct TBufUndoRedo {
    std::array<int16_t, kTableSize> Tab1;
    std::array<int16_t, kTableSize> Tab2;
    std::array<int16_t, kTableSize> Tab1Marks;
    std::array<int16_t, kTableSize> Tab2Marks;
    std::array<int16_t, kCodes> TrainedMarks;
    std::array<int16_t, kCodes> Trained;
    int16_t Prev = 0;  // the snapshot undo goes to
    int16_t Next = 0;  // the snapshot redo goes to
};
constexpr int kSnapshotValues = 4 * kTableSize + 2 * kCodes + 2;
constexpr int kSnapshotFileBytes = 2 * kSnapshotValues;
static_assert(sizeof(TBufUndoRedo) == kSnapshotFileBytes, "a snapshot holds 16-bit values only");
using THistory = SlotBlocks<TBufUndoRedo, kHistoryMax>;

class THistoryFileRead;

// The converter's identity, read with "sv".
struct TDeviceInfo {
    int DeviceCode = 0;
    QString FwVersionText;
    int FwVersion = 0;
    QString HwVersionText;
    int HwVersion = 0;
    QString FOscText;
    int FOscKhz = 0;
};

// The decimal text of a signed integer.
QString FormatInt(int n);

// The low byte of each entry, in entry order: the form of a block in ".tab" files and on the link.
QByteArray BlockToBytes(const std::vector<int>& block);
// Entry i from byte i, 0 where the bytes end; the correction cells are read as signed bytes.
std::vector<int> BlockFromBytes(const QByteArray& bytes);

// How AddCorrection applies a correction to the window from..to; another value changes nothing.
enum class CorrectionMode : int {
    LearnWindow = 0,      // every point of the window, each becomes learned
    LearnMiddle = 1,      // the middle point only, learned; its two neighbours unlearned
    KeepLearned = 2,      // every point of the window, learned state unchanged
    LearnWindowIdle = 3,  // as LearnWindow: the mode of the window's correction while no run logs
};

class Table {
public:
    explicit Table(TVorkaBroadcaster* bus);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Chart binding: the model's share of the chart set-up. InitChart binds the view, switches
    // the flags off, clears the marks, writes and shows the default parameters, redraws and
    // pushes the first history entry; InitSecondTable does the same for Tab2, without the entry.
    void InitChart(ITableView* view, bool trainedShown);
    void InitSecondTable();
    // Binds the dashboard: both window borders, the correction and the live point at 0.
    void AttachDashboard();
    // The dashboard chart that draws the dashboard besides the table view.
    void SetDashboard(IDashboardView* dashboard);
    // A view going away: the table forgets it when it is the one bound.
    void DetachView(const ITableView* view);
    void DetachDashboard(const IDashboardView* dashboard);
    // The series that chart editing writes: the one whose selector button is down.
    void SetActiveSeries(SeriesRole role);
    SeriesRole GetActiveSeries() const;
    void Redraw();
    void RedrawDashboard();

    // Blocks and parameters; block 2 is Tab2, any other value Tab1.
    void SetDefaultParams(int block);
    void ShowParams(int block);
    void ReadParams(int block);
    int GetTab1Point(int i) const;
    // Sets one "Tab1" point; with Shift held it becomes an anchor and the anchors are joined
    // (run on past the ends with Ctrl), without Shift every anchor mark goes.
    void SetTab1Point(int i, int value, ModifierKeys keys);
    void SetToyota(int flag);
    void SetInterpolateEnds(int flag);
    void SetMaxMaf(int code);
    void SetMaxMafAnyway(int code);

    // A point is learned where its learned value equals its table value.
    bool IsLearned(int i) const;
    // The learned code nearest to code: code itself when learned, else the nearer of the learned
    // codes above and below (a tie goes below); -1 or 256 when there is none on that side.
    int NearestLearnedCode(int code) const;
    // Sets one point of the active series, as chart editing does; Shift and Ctrl as for
    // SetTab1Point.
    void SetPoint(int code, int value, ModifierKeys keys);

    // Chart geometry and mouse handling without widgets (TableCharts.cpp).
    // The points a series of the role draws, as X and Y arrays.
    void SeriesPoints(SeriesRole role, std::vector<double>& x, std::vector<double>& y) const;
    // The table point under pixel (x, y) on a series of the role.
    TableHit HitTest(const ChartFrame& frame, SeriesRole role, int x, int y) const;
    // The "Tab1" code nearest to the bottom-axis value at pixel column x.
    int CodeAt(const ChartFrame& frame, int x) const;
    // Table chart: a press remembers where it was and grabs the active series' point when it
    // lies within 4 pixels vertically; returns whether the chart may zoom for this press.
    bool ChartPress(const ChartFrame& frame, int x, int y, bool alt);
    // A drag to (x, y): sets the pressed column's point to the value under y.
    void ChartDragTo(const ChartFrame& frame, int x, int y, ModifierKeys keys);
    // A double click sets the point under the position of its first press.
    void ChartDoubleClick(const ChartFrame& frame, ModifierKeys keys);
    // Dashboard: a press picks a table point and grabs the curve within 14 pixels; returns
    // whether the chart may zoom for this press.
    bool DashboardPress(const ChartFrame& frame, int x, int y);
    // A move: the cross-hair cursor follows, snapping onto near learned points; with the left
    // button held after a grab the learned point follows the mouse. parked: the chart zooms or
    // pans, the cursor is parked.
    void DashboardMove(const ChartFrame& frame, int x, int y, bool leftHeld, bool parked,
                       ModifierKeys keys);
    // A release: a vertical drag is uploaded into the converter's RAM.
    void DashboardRelease(int y, bool zoomAllowed);
    // A double click toggles the learned state of the point under its first press.
    void DashboardDoubleClick(const ChartFrame& frame);

    // Dashboard.
    void SetLiveValues(int maf, int out, int tps, int iat, int ect, int iatCorr, int ectCorr);
    // The autocorrection state that the dashboard chart's background shows.
    void SetDashboardColor(AutocorrDecision state);

    // Interpolation between anchors and between learned points.
    void InterpolateMarked(int extrapolate, int clickedIndex, int toyota);
    void InterpolateLearned(int extrapolate, int clickedIndex, int toyota);

    // Learned points and the correction window.
    void SetCorrection(int correction, int from, int to, int command);
    void MarkLearned(int index);
    void UnmarkLearned(int index);
    int FindLearnedPoint(int from, int up, int skip) const;
    void SetBeginAsLearned(int index, int offset, bool reanchor);
    void ApplyCorrection(int correction, int from, int to, CorrectionMode mode);
    void AddCorrection(int correction, int from, int to, CorrectionMode mode);
    void ApplyCorrectionToIatEct(int correction, int which);
    void ClearLearned(int from, int to);

    // The main window's edits of the table (TableEdits.cpp); each records its own undo entries.
    // A step of the held F1 arrow keys over the window from..to: the learned start moves when
    // the window begins at it, else the window (no run logging) or its middle point (logging).
    // Recorded once the key is let go, by CommitEdit.
    void StepWindow(int step, int from, int to, bool logging);
    // The correction button: the window gets the correction, or the learned start when the
    // window begins at or below it. Recorded, after the window has shown the correction as
    // spent, by CommitEdit.
    void ApplyWindowCorrection(int correction, int from, int to, bool logging);
    // Uploads the table into the converter's RAM and records it as an undo entry.
    void CommitEdit();
    // The arrow keys move the dashboard's window lines by one code, left or right; widen moves
    // only the side the key points to. The window bars follow on the key-up.
    void MoveWindowLines(bool right, bool widen);
    // Undo (0) or redo (1). The parameter edits are what the table sends and saves, so a step
    // that brings other parameters shows them there; any other step leaves the edits as they are.
    void StepHistory(int direction);
    // F7: the table up to index becomes one learned level, raised by offset.
    void LearnStart(int index, int offset);
    // Delete: the point is learned no longer; uploaded into the converter's RAM.
    void ForgetLearnedPoint(int index);
    // The E and I keys: as ApplyCorrectionToIatEct, with one more undo entry before it.
    void ApplyKeyCorrectionToIatEct(int correction, int which);
    // The 1:1 table: each code maps to itself (inverted for Toyota), nothing learned or marked,
    // no cell corrections, default parameters, learned start 0.
    void MakeOneToOne();
    // After the converter's reset: its table read anew, with no learned points from..to.
    void ReadAfterReset(int from, int to);

    // Undo history and its file.
    void PushHistory();
    void UndoRedo(int direction);
    void RelinkHistoryAfterRead();
    void SaveHistory(const QString& path = kHistoryFileName);
    void LoadHistory(const QString& path = kHistoryFileName);
    // Takes a history file read ahead (HistoryFileRead.h).
    void LoadHistory(THistoryFileRead& read);

    // ".tab" files.
    void SaveTabFile(const QString& path, int block);
    void LoadTabFile(const QString& path, int block);

    // Exchange with the converter (TableExchange.cpp).
    TDeviceInfo QueryDeviceInfo();
    void ReadFromConverter();
    void WriteToConverter();
    void UploadToRam();
    void SetProgressForm(IProgressWindow* window, IProgressBar* bar);

    // Chart and dashboard state, read and written by the chart views.
    bool Dragging = false;
    int CursorX = 0;
    int CursorY = 0;
    TVorkaBroadcaster* Bus = nullptr;
    TDeviceInfo DeviceInfo;
    TRXTX* Link = nullptr;
    IProgressWindow* ProgressForm = nullptr;
    IProgressBar* ProgressBar = nullptr;
    int EepromPhaseLimitMs = 30000;  // longest EEPROM progress phase of a write; tests shorten it
    int MaxMafLine = 0;
    int MaxMafAnywayLine = 0;

    std::vector<int> Tab1;
    std::vector<int> Tab2;
    std::vector<int> Tab1Marks;  // 255 = anchor, 0 = none
    std::vector<int> Tab2Marks;
    std::vector<int> TrainedMarks;
    bool TrainedShown = false;
    std::vector<int> Trained;  // learned values of Tab1[0..255]

    THistory History;
    int HistoryCount = 0;
    int HistoryIndex = 0;

    int MouseDownX = 0;
    int MouseDownY = 0;
    uint8_t MouseDownButton = 0;
    int InterpolateEnds = 0;
    int Toyota = 0;  // falling characteristic: outputs fall as the airflow rises
    int LearnedBegin = 0;
    bool DashboardAttached = false;
    int Correction = 0;
    int LiveMaf = 0;
    int LiveOut = 0;
    int LiveIat = 0;
    int LiveEct = 0;
    int LiveIatCorr = 0;
    int LiveEctCorr = 0;
    AutocorrDecision DashboardState = AutocorrDecision::NoDecision;
    int MafBeg = 0;
    int MafEnd = 0;
    int DashboardLearnedCode = 0;  // nearest learned code of the last dashboard hit test

private:
    ITableView* View = nullptr;
    IDashboardView* Dashboard = nullptr;  // the dashboard chart, when one is bound
    SeriesRole ActiveSeries = SeriesRole::Tab1;

    std::vector<int>& Block(int block);
    void ClearAllMarks();
    void RestoreSnapshot(const TBufUndoRedo& s);
    void InterpolateMainPart(const std::vector<int>& anchors, int extrapolate, int clickedIndex,
                             int toyota);
    void InterpolateCommonTail();
    void SendCorrectionCommand(int correction, int command);
    void SendPick(bool cleared, int index, int dy);
    void DragLearnedPoint(int code, int value, ModifierKeys keys);
};
