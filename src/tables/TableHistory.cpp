// The undo/redo history: a ring of snapshots linked by explicit indices, and its file.
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <exception>

#include "common/BigEndian16.h"
#include "common/Messages.h"
#include "common/SaveFile.h"
#include "tables/Table_iat_ect_corr.h"

namespace {

constexpr int kHeaderBytes = 4;
constexpr int kChunkSnapshots = 256;  // about 1 MB of file per read or write

template <size_t N>
void CopyIn(std::array<int16_t, N>& to, const std::vector<int>& from) {
    std::copy_n(from.begin(), N, to.begin());  // keeps the low 16 bits, as the file does
}

template <size_t N>
void CopyOut(std::vector<int>& to, const std::array<int16_t, N>& from) {
    std::copy(from.begin(), from.end(), to.begin());
}

// The file holds a snapshot's values in this order: Trained before TrainedMarks.
template <typename S, typename F>
void ForEachFileField(S& s, F f) {
    f(s.Tab1.data(), s.Tab1.size());
    f(s.Tab2.data(), s.Tab2.size());
    f(s.Tab1Marks.data(), s.Tab1Marks.size());
    f(s.Tab2Marks.data(), s.Tab2Marks.size());
    f(s.Trained.data(), s.Trained.size());
    f(s.TrainedMarks.data(), s.TrainedMarks.size());
    f(&s.Prev, 1);
    f(&s.Next, 1);
}

uint8_t* EncodeSnapshot(const TBufUndoRedo& s, uint8_t* out) {
    ForEachFileField(s, [&out](const int16_t* v, size_t n) {
        uint8_t* p = out;  // a local pointer lets the loop run without reloading it
        for (size_t i = 0; i < n; ++i) WriteBE16(p + 2 * i, v[i]);
        out = p + 2 * n;
    });
    return out;
}

const uint8_t* DecodeSnapshot(const uint8_t* in, TBufUndoRedo& s) {
    ForEachFileField(s, [&in](int16_t* v, size_t n) {
        const uint8_t* p = in;
        for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(ReadSignedBE16(p + 2 * i));
        in = p + 2 * n;
    });
    return in;
}

bool WriteAll(QSaveFile& file, const uint8_t* data, qint64 n) {
    return file.write(reinterpret_cast<const char*>(data), n) == n;
}

// Fills the buffer from the file; returns the bytes read, fewer only at the end of the file,
// or -1 on a read error.
qint64 ReadUpTo(QFile& file, uint8_t* buffer, qint64 n) {
    qint64 got = 0;
    while (got < n) {
        const qint64 k = file.read(reinterpret_cast<char*>(buffer + got), n - got);
        if (k < 0) return -1;
        if (k == 0) break;
        got += k;
    }
    return got;
}

// Snapshots and index of a history file, checked against the file's own count: links and the
// index must lie below it. Takes the whole snapshots that the file holds; false when the file
// is not a history to use.
bool ReadHistoryFile(QFile& file, THistory& snapshots, int& index) {
    uint8_t header[kHeaderBytes];
    if (ReadUpTo(file, header, kHeaderBytes) != kHeaderBytes) return false;
    const int count = ReadSignedBE16(header);
    index = ReadSignedBE16(header + 2);
    if (count < 1 || count > kHistoryMax || index < 0 || index >= count) return false;
    const qint64 held = (file.size() - kHeaderBytes) / kSnapshotFileBytes;
    snapshots.reserve(static_cast<size_t>(std::clamp<qint64>(held, 0, count)));
    std::vector<uint8_t> chunk(size_t{kChunkSnapshots} * kSnapshotFileBytes);
    while (static_cast<int>(snapshots.size()) < count) {
        const int want = std::min<int>(kChunkSnapshots, count - static_cast<int>(snapshots.size()));
        const qint64 got = ReadUpTo(file, chunk.data(), qint64{want} * kSnapshotFileBytes);
        if (got < 0) return false;
        const uint8_t* in = chunk.data();
        for (qint64 k = 0; k < got / kSnapshotFileBytes; ++k) {
            in = DecodeSnapshot(in, snapshots.emplace_back());
            const TBufUndoRedo& s = snapshots.back();
            if (s.Prev < 0 || s.Prev >= count || s.Next < 0 || s.Next >= count) return false;
        }
        if (got < qint64{want} * kSnapshotFileBytes) break;  // the file ends here
    }
    return !snapshots.empty();
}

// A file cut short holds fewer snapshots than its count: what pointed past the last one held
// stays where it is (a link to itself, the index on the newest snapshot held).
void RepairCutHistory(THistory& snapshots, int& index) {
    const int held = static_cast<int>(snapshots.size());
    index = std::min(index, held - 1);
    for (int k = 0; k < held; ++k) {
        if (snapshots[k].Prev >= held) snapshots[k].Prev = static_cast<int16_t>(k);
        if (snapshots[k].Next >= held) snapshots[k].Next = static_cast<int16_t>(k);
    }
}

}  // namespace

void Table::PushHistory() {
    TBufUndoRedo s;
    CopyIn(s.Tab1, Tab1);
    CopyIn(s.Tab2, Tab2);
    CopyIn(s.Tab1Marks, Tab1Marks);
    CopyIn(s.Tab2Marks, Tab2Marks);
    CopyIn(s.TrainedMarks, TrainedMarks);
    CopyIn(s.Trained, Trained);
    int& c = HistoryCount;
    int& i = HistoryIndex;
    s.Prev = static_cast<int16_t>(i);
    if (c < kHistoryMax) {
        ++c;
        if (i == c - 2 || c <= 1) {
            s.Next = static_cast<int16_t>(c - 1);
            if (!History.empty()) {
                History[i].Next = static_cast<int16_t>(c - 1);
                History[0].Prev = static_cast<int16_t>(c - 1);
            }
        } else {
            // After an undo: the new snapshot takes over the redo link of the current one.
            s.Next = History[i].Next;
            History[i].Next = static_cast<int16_t>(c - 1);
        }
        i = c - 1;
        History.push_back(s);
    } else if (i == kHistoryMax - 1) {
        History[i].Next = 0;
        s.Next = 1;
        i = 0;
        History[0] = s;
    } else {
        History[i].Next = static_cast<int16_t>(i + 1);
        s.Next = static_cast<int16_t>(i + 2 >= kHistoryMax - 1 ? 0 : i + 2);
        ++i;
        History[i] = s;
    }
}

void Table::UndoRedo(int direction) {
    if (History.empty()) return;
    const TBufUndoRedo& current = History[HistoryIndex];
    const int to = direction == 0 ? current.Prev : current.Next;
    if (to < 0 || to >= static_cast<int>(History.size())) return;
    HistoryIndex = to;
    RestoreSnapshot(History[to]);
}

void Table::RestoreSnapshot(const TBufUndoRedo& s) {
    CopyOut(Tab1, s.Tab1);
    CopyOut(Tab2, s.Tab2);
    CopyOut(Tab1Marks, s.Tab1Marks);
    CopyOut(Tab2Marks, s.Tab2Marks);
    CopyOut(TrainedMarks, s.TrainedMarks);
    CopyOut(Trained, s.Trained);
}

// The offsets reach back over the snapshots that a converter read and the re-applied learned
// start leave behind.
void Table::RelinkHistoryAfterRead() {
    const int i = HistoryIndex;
    if (i < 5) return;
    History[i].Prev = History[i - 4].Prev;
    History[i - 5].Next = static_cast<int16_t>(i);
}

// A failed save keeps the old file and says nothing.
void Table::SaveHistory(const QString& path) {
    RunGuarded([&] {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return;
        uint8_t header[kHeaderBytes];
        WriteBE16(header, static_cast<int>(History.size()));
        WriteBE16(header + 2, HistoryIndex);
        if (!WriteAll(file, header, kHeaderBytes)) return;
        std::vector<uint8_t> chunk(size_t{kChunkSnapshots} * kSnapshotFileBytes);
        for (size_t k = 0; k < History.size();) {
            uint8_t* out = chunk.data();
            for (int j = 0; j < kChunkSnapshots && k < History.size(); ++j, ++k)
                out = EncodeSnapshot(History[k], out);
            if (!WriteAll(file, chunk.data(), out - chunk.data())) return;
        }
        CommitSaveFile(file);
    });
}

// A missing or damaged file leaves the history as it is; the table keeps its content.
void Table::LoadHistory(const QString& path) {
    RunGuarded([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return;
        THistory snapshots;
        int index = 0;
        if (!ReadHistoryFile(file, snapshots, index)) return;
        RepairCutHistory(snapshots, index);
        History.swap(snapshots);
        HistoryCount = static_cast<int>(History.size());
        HistoryIndex = index;
    });
}
