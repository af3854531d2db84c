// "UndoRedoHistory.his": the load gives what a plain reading of the file gives, value by value
// (HistoryReference.h); a file it cannot use leaves the history as it was and is kept aside with
// one message; undo and redo never leave the snapshots held, and a save followed by a load gives
// the same history.
#include <QFile>
#include <algorithm>
#include <cstring>

#include "FuzzSupport.h"
#include "HistoryReference.h"
#include "tables/Table_iat_ect_corr.h"

namespace {

bool SameHistory(const Table& a, const Table& b) {
    if (a.HistoryCount != b.HistoryCount || a.HistoryIndex != b.HistoryIndex ||
        a.History.size() != b.History.size())
        return false;
    for (size_t k = 0; k < a.History.size(); ++k)
        if (std::memcmp(&a.History[k], &b.History[k], sizeof(TBufUndoRedo)) != 0) return false;
    return true;
}

void CheckLinks(const Table& table) {
    const int n = static_cast<int>(table.History.size());
    FUZZ_CHECK(table.HistoryCount == n);
    FUZZ_CHECK(table.HistoryIndex >= 0 && table.HistoryIndex < n);
    for (const TBufUndoRedo& s : table.History) {
        FUZZ_CHECK(s.Prev >= 0 && s.Prev < n);
        FUZZ_CHECK(s.Next >= 0 && s.Next < n);
    }
}

// A table with one snapshot of its own, as the chart set-up leaves it.
void Prepare(Table& table) {
    table.Tab1[5] = 77;
    table.PushHistory();
}

}  // namespace

void MakeSeeds(const QString& dir) {
    Table table(nullptr);
    Prepare(table);
    table.SaveHistory(dir + "/one.his");
    for (int i = 0; i < 3; ++i) {
        table.Tab1[i] = 10 + i;
        table.Tab1[kIatAt + i] = -5 - i;
        table.PushHistory();
    }
    table.UndoRedo(0);
    table.UndoRedo(0);
    table.Tab2[3] = 200;
    table.PushHistory();  // after an undo: linked in behind the current snapshot
    table.SaveHistory(dir + "/branched.his");
    // A link past the count, and a file cut inside its header.
    QByteArray bad = ReadFileBytes(dir + "/branched.his");
    bad[4 + kSnapshotFileBytes + kSnapshotFileBytes - 1] = 100;
    WriteFileBytes(dir + "/badlink.his", bad);
    WriteFileBytes(dir + "/cut.his", bad.left(3));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString in = ScratchPath("in.his");
    const QString out = ScratchPath("out.his");
    const QString kept = in + ".bad";
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QFile::remove(kept);
    WriteFileBytes(in, input);
    const RefHistory ref = ReadReferenceHistory(input);

    Table table(nullptr), before(nullptr);
    Prepare(table);
    Prepare(before);
    table.LoadHistory(in);
    CheckLinks(table);
    FUZZ_CHECK(table.Tab1 == before.Tab1);  // loading applies no snapshot
    if (ref.Result == RefHistory::Taken) {
        FUZZ_CHECK(TakeShownMessages() == 0);
        FUZZ_CHECK(DifferenceFromReference(table.History, table.HistoryIndex, ref).isEmpty());
        // The count in the header bounds what is taken, and the file's size what is reserved.
        const size_t held = (size - 4) / kSnapshotFileBytes;
        const size_t blocks = (held + THistory::kBlockSlots - 1) / THistory::kBlockSlots;
        FUZZ_CHECK(table.History.MemoryBytes() <= blocks * THistory::kBlockBytes);
    } else {
        FUZZ_CHECK(SameHistory(table, before));
        const bool unusable = ref.Result == RefHistory::Unusable;
        FUZZ_CHECK(TakeShownMessages() == (unusable ? 1 : 0));
        FUZZ_CHECK(QFile::exists(in) != unusable);
        FUZZ_CHECK(ReadFileBytes(unusable ? kept : in) == input);
    }

    QFile::remove(out);
    table.SaveHistory(out);
    FUZZ_CHECK(ReadFileBytes(out).size() ==
               static_cast<qsizetype>(4 + kSnapshotFileBytes * table.History.size()));
    Table again(nullptr);
    Prepare(again);
    again.LoadHistory(out);
    FUZZ_CHECK(SameHistory(again, table));

    // Undo and redo in the order the input's bytes give stay on held snapshots.
    for (size_t i = 0; i < std::min<size_t>(size, 64); ++i) {
        table.UndoRedo(data[i] & 1);
        FUZZ_CHECK(table.HistoryIndex >= 0 &&
                   table.HistoryIndex < static_cast<int>(table.History.size()));
    }
    return 0;
}
