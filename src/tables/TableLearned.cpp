// Learned points, the correction window and the live correction commands.
#include <algorithm>
#include <cstdint>

#include "common/Numbers.h"
#include "tables/TableRanges.h"
#include "tables/Table_iat_ect_corr.h"

namespace {

constexpr uint8_t CMD_LIVE_CORRECTION = 'c';
constexpr uint8_t CMD_CORRECTION_WINDOW = 'g';

}  // namespace

// The values are kept even without an open link; only the sending is skipped. A command other than
// 1 or 2 sends nothing.
void Table::SetCorrection(int correction, int from, int to, int command) {
    Correction = correction;
    MafBeg = from;
    MafEnd = to;
    if (Link && Link->Opened) SendCorrectionCommand(correction, command);
    RedrawDashboard();
}

// The command byte alone, then its two data bytes; no reply is read.
void Table::SendCorrectionCommand(int correction, int command) {
    uint8_t cmd = 0;
    uint8_t data[2] = {0, 0};
    if (command == 1) {
        // Widened before negating, so that the lowest int does not overflow. Magnitude and sign go
        // out apart: -5 is sent as 5, 1.
        const int64_t magnitude = correction < 0 ? -int64_t{correction} : correction;
        cmd = CMD_LIVE_CORRECTION;
        data[0] = static_cast<uint8_t>(magnitude & 0xFF);
        data[1] = correction < 0 ? 1 : 0;
    } else if (command == 2) {
        cmd = CMD_CORRECTION_WINDOW;
        data[1] = 0xFF;
    } else {
        return;
    }
    Link->Write(&cmd, 1);
    Link->Write(data, 2);
}

void Table::MarkLearned(int index) {
    PushHistory();
    index = ClampCode(index);
    if (index <= LearnedBegin) return;
    Tab1Marks[index] = kMarked;
    Trained[index] = Tab1[index];
}

void Table::UnmarkLearned(int index) {
    index = ClampCode(index);
    if (index <= LearnedBegin) return;
    Tab1Marks[index] = 0;
    Trained[index] = 0;
    // The next anchor above tells the interpolation which end was hit. With marks at 50, 100 and
    // 200, unmarking 200 gives 256, so with InterpolateEnds set the line from 50 to 100 runs on to
    // 255; unmarking 50 gives 100, and the line runs down to LearnedBegin.
    int next = index + 1;
    while (next < kCodes && Tab1Marks[next] <= 0) ++next;
    InterpolateMarked(InterpolateEnds, next, Toyota);
    Redraw();  // redraws the dashboard too
}

int Table::FindLearnedPoint(int from, int up, int skip) const {
    from = std::clamp(from, -2, kCodes + 1);  // further out every search ends the same way
    if (up) {
        // With skip the search starts two codes behind and can return from itself: 100 looks at 98
        // first.
        const int start = skip ? std::max(from - 2, 0) : from + 1;
        for (int i = std::max(start, 0); i <= kMaxCode; ++i)
            if (IsLearned(i)) return i;
        return kMaxCode;
    }
    const int start = skip ? std::min(from + 2, kMaxCode) : from - 1;
    for (int i = std::min(start, kMaxCode); i >= 0; --i)
        if (IsLearned(i)) return i;
    return 0;
}

void Table::SetBeginAsLearned(int index, int offset, bool reanchor) {
    index = ClampCode(index);
    LearnedBegin = index;
    PushHistory();
    const int level = ClampCode(int64_t{Tab1[index]} + offset);
    for (int i = 0; i <= index; ++i) {
        Tab1[i] = level;
        Trained[i] = level;
        TrainedMarks[i] = kMarked;
    }
    if (reanchor) {
        // A straight line from the learned start to the end of the table.
        std::fill(Tab1Marks.begin(), Tab1Marks.begin() + kCodes, 0);
        std::fill(TrainedMarks.begin(), TrainedMarks.end(), 0);
        std::fill(Trained.begin() + index + 1, Trained.end(), 0);
        // Temporary anchors for the line, cleared again below. Without Toyota, index 55 at level
        // 105 gives a slope of 150 / 200, so code 75 becomes 120.
        Tab1Marks[index] = kMarked;
        Tab1Marks[kMaxCode] = kMarked;
        Tab1[kMaxCode] = Toyota ? 0 : kMaxCode;
        InterpolateMarked(0, index, Toyota);
        std::fill(Tab1Marks.begin(), Tab1Marks.begin() + kCodes, 0);
        std::fill(TrainedMarks.begin(), TrainedMarks.end(), 0);
        PushHistory();
    }
    InterpolateLearned(InterpolateEnds, index, Toyota);
    Redraw();
}

// AddCorrection records nothing itself, so the undo entry is pushed here, before the change.
void Table::ApplyCorrection(int correction, int from, int to, CorrectionMode mode) {
    PushHistory();
    AddCorrection(correction, from, to, mode);
}

void Table::AddCorrection(int correction, int from, int to, CorrectionMode mode) {
    auto add = [&](int i, bool learn) {
        Tab1[i] = ClampCode(int64_t{Tab1[i]} + correction);
        if (learn) Trained[i] = Tab1[i];
    };
    int clicked = to;
    if (mode == CorrectionMode::LearnMiddle) {
        const int m = ClampCode(RoundHalfEven((static_cast<long double>(from) + to) / 2));
        add(m, true);
        // Unlearned neighbours no longer hold the curve beside the moved point, so the
        // interpolation below can bend it from learned points further out. At 0 and 255 a
        // neighbour would lie outside the table.
        if (m > 0 && m < kMaxCode) Trained[m - 1] = Trained[m + 1] = 0;
        clicked = m;
    } else if (mode == CorrectionMode::LearnWindow || mode == CorrectionMode::KeepLearned ||
               mode == CorrectionMode::LearnWindowIdle) {
        // KeepLearned leaves Trained alone here; the interpolation then copies Tab1 into each
        // entry above 0, so learned points follow.
        const bool learn = mode != CorrectionMode::KeepLearned;
        for (int i = std::max(from, 0); i <= std::min(to, kMaxCode); ++i) add(i, learn);
    }
    InterpolateLearned(InterpolateEnds, clicked, Toyota);
    Redraw();
}

void Table::ApplyCorrectionToIatEct(int correction, int which) {
    PushHistory();
    const int first = which == 0 ? kIatAt : kEctAt;
    const int live = which == 0 ? LiveIat : LiveEct;
    // Four codes share a cell: a live value of 130 picks cell 32, entry 296 for intake air.
    const int cell = first + std::clamp(live >> 2, 0, kCells - 1);
    // The low byte is taken as signed before adding, so 250 counts as -6.
    Tab1[cell] = ClampCell(int64_t{static_cast<int8_t>(Tab1[cell] & 0xFF)} + correction);
    Redraw();
}

// The table values stand and nothing is interpolated. The range is clipped to the table, and from
// above to clears nothing.
void Table::ClearLearned(int from, int to) {
    PushHistory();
    for (int i = std::max(from, 0); i <= std::min(to, kMaxCode); ++i) {
        Trained[i] = 0;
        Tab1Marks[i] = 0;
        TrainedMarks[i] = 0;
    }
    Redraw();
}
