#pragma once
// A plain reading of "UndoRedoHistory.his", value by value from its layout, and what a load
// makes of it; the tests and the fuzz target hold the program's load against it.
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "tables/Table_iat_ect_corr.h"

struct RefSnapshot {
    // Tab1, Tab2, Tab1Marks, Tab2Marks (392 each), Trained, TrainedMarks (256 each), as the file
    // orders them.
    std::vector<int> Fields[6];
    int Prev = 0;
    int Next = 0;
};

struct RefHistory {
    enum Outcome { Nothing, Unusable, Taken };
    Outcome Result = Nothing;
    std::vector<RefSnapshot> Snapshots;
    int Index = 0;
};

// Nothing for an empty file. Unusable without a whole header, a count from 1 to 32000 and one
// whole snapshot. Otherwise the whole snapshots up to the count; a link outside the count chains
// them all in file order, a link past a cut points to its own snapshot, and an index outside
// the snapshots taken goes to the last one.
inline RefHistory ReadReferenceHistory(const QByteArray& file) {
    RefHistory h;
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.constData());
    auto value = [bytes](qsizetype at) {
        return static_cast<int>(
            static_cast<int16_t>(static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1])));
    };
    if (file.isEmpty()) return h;
    h.Result = RefHistory::Unusable;
    if (file.size() < 4) return h;
    const int count = value(0);
    const qsizetype held = (file.size() - 4) / 4164;
    if (count < 1 || count > 32000 || held < 1) return h;
    h.Result = RefHistory::Taken;
    const int taken = static_cast<int>(std::min<qsizetype>(held, count));
    const int sizes[6] = {392, 392, 392, 392, 256, 256};
    bool outside = false;
    for (int k = 0; k < taken; ++k) {
        RefSnapshot s;
        qsizetype at = 4 + qsizetype{4164} * k;
        for (int f = 0; f < 6; ++f)
            for (int i = 0; i < sizes[f]; ++i, at += 2) s.Fields[f].push_back(value(at));
        s.Prev = value(at);
        s.Next = value(at + 2);
        outside = outside || s.Prev < 0 || s.Prev >= count || s.Next < 0 || s.Next >= count;
        h.Snapshots.push_back(s);
    }
    for (int k = 0; k < taken; ++k) {
        RefSnapshot& s = h.Snapshots[k];
        if (outside) {
            s.Prev = k == 0 ? taken - 1 : k - 1;
            s.Next = k == taken - 1 ? k : k + 1;
        } else {
            if (s.Prev >= taken) s.Prev = k;
            if (s.Next >= taken) s.Next = k;
        }
    }
    h.Index = value(2);
    if (h.Index < 0 || h.Index >= taken) h.Index = taken - 1;
    return h;
}

// The first difference between a loaded history and the reference; empty when there is none.
inline QString DifferenceFromReference(const THistory& history, int index, const RefHistory& ref) {
    if (history.size() != ref.Snapshots.size())
        return QString("%1 snapshots instead of %2").arg(history.size()).arg(ref.Snapshots.size());
    if (index != ref.Index) return QString("index %1 instead of %2").arg(index).arg(ref.Index);
    for (size_t k = 0; k < history.size(); ++k) {
        const TBufUndoRedo& s = history[k];
        const int16_t* fields[6] = {s.Tab1.data(),      s.Tab2.data(),    s.Tab1Marks.data(),
                                    s.Tab2Marks.data(), s.Trained.data(), s.TrainedMarks.data()};
        const RefSnapshot& r = ref.Snapshots[k];
        for (int f = 0; f < 6; ++f)
            for (size_t i = 0; i < r.Fields[f].size(); ++i)
                if (fields[f][i] != r.Fields[f][i])
                    return QString("snapshot %1 field %2 value %3: %4 instead of %5")
                        .arg(k)
                        .arg(f)
                        .arg(i)
                        .arg(fields[f][i])
                        .arg(r.Fields[f][i]);
        if (s.Prev != r.Prev || s.Next != r.Next)
            return QString("snapshot %1 links %2, %3 instead of %4, %5")
                .arg(k)
                .arg(s.Prev)
                .arg(s.Next)
                .arg(r.Prev)
                .arg(r.Next);
    }
    return {};
}
