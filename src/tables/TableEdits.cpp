// The main window's edits of the table: each is one operation here that records its own undo
// entries, so that the window never writes the table or its history itself.
#include <algorithm>
#include <array>

#include "tables/Table_iat_ect_corr.h"

namespace {

// The parameters of a table's current history entry; none while the history is empty.
std::array<int16_t, kParamCount> CurrentHistoryParams(const Table& table) {
    std::array<int16_t, kParamCount> params{};
    // An empty history, or an index outside it, gives all zeros, so two such calls compare equal.
    if (table.HistoryIndex >= 0 && table.HistoryIndex < static_cast<int>(table.History.size())) {
        const auto& tab1 = table.History[table.HistoryIndex].Tab1;
        std::copy_n(tab1.begin() + kParamsAt, kParamCount, params.begin());
    }
    return params;
}

}  // namespace

void Table::StepWindow(int step, int from, int to, bool logging) {
    // While logging, a window that starts at or below LearnedBegin gets both this call and the
    // AddCorrection below; without logging, AddCorrection needs a start above LearnedBegin.
    if (from <= LearnedBegin) SetBeginAsLearned(LearnedBegin, step, true);
    if (logging)
        AddCorrection(step, from, to, CorrectionMode::LearnMiddle);
    else if (from > LearnedBegin)
        AddCorrection(step, from, to, CorrectionMode::LearnWindowIdle);
}

void Table::ApplyWindowCorrection(int correction, int from, int to, bool logging) {
    // Unlike StepWindow, this takes exactly one branch, and logging only selects the mode.
    if (from > LearnedBegin) {
        ApplyCorrection(correction, from, to,
                        logging ? CorrectionMode::LearnMiddle : CorrectionMode::LearnWindowIdle);
    } else {
        SetBeginAsLearned(LearnedBegin, correction, false);
    }
}

void Table::CommitEdit() {
    UploadToRam();
    PushHistory();
}

void Table::MoveWindowLines(bool right, bool widen) {
    // Widening moves one edge outward; a plain move right collapses the window onto its new start,
    // so 10..14 becomes 11..11.
    if (!right) {
        if (MafBeg > 0) --MafBeg;
        if (!widen && MafBeg > 0) MafEnd = MafBeg;
    } else if (widen) {
        if (MafEnd < kMaxCode) ++MafEnd;
    } else {
        if (MafBeg < kMaxCode) ++MafBeg;
        MafEnd = MafBeg;
    }
    Redraw();
}

void Table::StepHistory(int direction) {
    const int from = HistoryIndex;
    // Copied before UndoRedo changes HistoryIndex; ShowParams then runs only if the step reached
    // another entry with different parameters.
    const auto before = CurrentHistoryParams(*this);
    UndoRedo(direction);
    if (HistoryIndex != from && CurrentHistoryParams(*this) != before) ShowParams(1);
}

void Table::LearnStart(int index, int offset) {
    SetBeginAsLearned(index, offset, false);
    PushHistory();
}

void Table::ForgetLearnedPoint(int index) {
    // Pushed before the unmarking, so this snapshot still holds the point as learned; LearnStart
    // pushes after its change.
    PushHistory();
    UnmarkLearned(index);
    UploadToRam();
}

void Table::ApplyKeyCorrectionToIatEct(int correction, int which) {
    PushHistory();
    ApplyCorrectionToIatEct(correction, which);
}

void Table::MakeOneToOne() {
    for (int i = 0; i < kCodes; ++i) {
        // Toyota tables fall instead of rise: code 0 gets kMaxCode and code kMaxCode gets 0.
        Tab1[i] = Toyota ? kMaxCode - i : i;
        Trained[i] = 0;
        Tab1Marks[i] = 0;
        TrainedMarks[i] = 0;
    }
    std::fill(Tab1.begin() + kIatAt, Tab1.begin() + kTableSize, 0);
    SetDefaultParams(1);
    ShowParams(1);
    LearnedBegin = 0;
    Redraw();
    PushHistory();
}

void Table::ReadAfterReset(int from, int to) {
    // Keeps the table as it was before the read; ReadFromConverter pushes a second snapshot only
    // once the whole block has arrived.
    PushHistory();
    ReadFromConverter();
    ClearLearned(from, to);
}
