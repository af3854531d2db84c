// The main window's edits of the table: each is one operation here that records its own undo
// entries, so that the window never writes the table or its history itself.
#include <algorithm>

#include "tables/Table_iat_ect_corr.h"

void Table::StepWindow(int step, int from, int to, bool logging) {
    if (from <= LearnedBegin) SetBeginAsLearned(LearnedBegin, step, true);
    if (logging)
        AddCorrection(step, from, to, CorrectionMode::LearnMiddle);
    else if (from > LearnedBegin)
        AddCorrection(step, from, to, CorrectionMode::LearnWindowIdle);
}

void Table::ApplyWindowCorrection(int correction, int from, int to, bool logging) {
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

void Table::LearnStart(int index, int offset) {
    SetBeginAsLearned(index, offset, false);
    PushHistory();
}

void Table::ForgetLearnedPoint(int index) {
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
    PushHistory();
    ReadFromConverter();
    ClearLearned(from, to);
}
