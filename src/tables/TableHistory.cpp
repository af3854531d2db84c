// The undo/redo history: a ring of snapshots linked by explicit indices, and its file.
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <bit>
#include <exception>
#include <memory>
#include <vector>

#include "common/BigEndian16.h"
#include "common/MappedRegion.h"
#include "common/Messages.h"
#include "common/ParallelJobs.h"
#include "common/ReadAt.h"
#include "common/SaveFile.h"
#include "tables/HistoryFileRead.h"
#include "tables/Table_iat_ect_corr.h"

namespace {

constexpr int kHeaderBytes = 4;
constexpr int kChunkSnapshots = 256;    // about 1 MB of file per write
constexpr size_t kPieceSnapshots = 64;  // 266 KB read and decoded at a time
constexpr size_t kLoadThreads = 4;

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

int16_t SwapBytes(int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    return static_cast<int16_t>(static_cast<uint16_t>((u << 8) | (u >> 8)));
}

// A snapshot read as the file's bytes: the values in host order, and Trained back behind
// TrainedMarks.
void DecodeInPlace(TBufUndoRedo& s) {
    if constexpr (std::endian::native == std::endian::little) {
        ForEachFileField(s, [](int16_t* v, size_t n) {
            for (size_t i = 0; i < n; ++i) v[i] = SwapBytes(v[i]);
        });
    }
    std::swap(s.Trained, s.TrainedMarks);
}

bool WriteAll(QSaveFile& file, const uint8_t* data, qint64 n) {
    return file.write(reinterpret_cast<const char*>(data), n) == n;
}

// Reads n snapshots from file snapshot first on straight into their slots, a piece at a time,
// each piece decoded while it is still in cache. False when the memory cannot be had, on a read
// error or a file that shrank under the read.
bool ReadSnapshots(int fd, TBufUndoRedo* into, size_t first, size_t n) {
    if (!PopulateRegion(into, n * sizeof(TBufUndoRedo))) return false;
    for (size_t done = 0; done < n;) {
        const size_t m = std::min(kPieceSnapshots, n - done);
        const int64_t at = kHeaderBytes + static_cast<int64_t>(first + done) * kSnapshotFileBytes;
        if (!ReadAt(fd, reinterpret_cast<char*>(into + done), m * kSnapshotFileBytes, at))
            return false;
        for (size_t j = done; j < done + m; ++j) DecodeInPlace(into[j]);
        done += m;
    }
    return true;
}

// Fills every slot of the history from the file, block by block on a few threads: a full
// history is 133 MB, read at every start.
bool ReadBlocks(int fd, THistory& snapshots) {
    return RunJobs(snapshots.BlocksUsed(), kLoadThreads, [&](size_t b) {
        return ReadSnapshots(fd, snapshots.Block(b), b * THistory::kBlockSlots,
                             snapshots.SlotsInBlock(b));
    });
}

// Snapshots, index and count of a history file: the whole snapshots that the file holds, at
// most as many as its count. False when the file is not a history to use: a count out of range,
// no whole snapshot, or a read that failed.
bool ReadHistoryFile(QFile& file, THistory& snapshots, int& index, int& count) {
    uint8_t header[kHeaderBytes];
    if (file.read(reinterpret_cast<char*>(header), kHeaderBytes) != kHeaderBytes) return false;
    count = ReadSignedBE16(header);
    index = ReadSignedBE16(header + 2);
    if (count < 1 || count > kHistoryMax) return false;
    const qint64 held = (file.size() - kHeaderBytes) / kSnapshotFileBytes;
    if (held < 1) return false;
    snapshots.ResizeForOverwrite(static_cast<size_t>(std::min<qint64>(held, count)));
    return ReadBlocks(file.handle(), snapshots);
}

bool LinksBelow(const THistory& snapshots, int count) {
    return std::all_of(snapshots.begin(), snapshots.end(), [count](const TBufUndoRedo& s) {
        return s.Prev >= 0 && s.Prev < count && s.Next >= 0 && s.Next < count;
    });
}

// The snapshots chained one after another in file order, as pushes in a row chain them: undo
// from the first goes to the last, redo from the last stays there.
void ChainInFileOrder(THistory& snapshots) {
    const int n = static_cast<int>(snapshots.size());
    for (int k = 0; k < n; ++k) {
        snapshots[k].Prev = static_cast<int16_t>(k == 0 ? n - 1 : k - 1);
        snapshots[k].Next = static_cast<int16_t>(k == n - 1 ? k : k + 1);
    }
}

// Nothing is linked or stepped past the snapshots held. A file cut short holds fewer snapshots
// than its count: what pointed past the last one held stays where it is (a link to itself). A
// link that no count allows leaves the order of the links in doubt: the snapshots are chained
// in file order. An index past the snapshots held goes to the last one held.
void RepairLinks(THistory& snapshots, int& index, int count) {
    const int held = static_cast<int>(snapshots.size());
    if (!LinksBelow(snapshots, count)) {
        ChainInFileOrder(snapshots);
    } else if (held < count) {
        for (int k = 0; k < held; ++k) {
            if (snapshots[k].Prev >= held) snapshots[k].Prev = static_cast<int16_t>(k);
            if (snapshots[k].Next >= held) snapshots[k].Next = static_cast<int16_t>(k);
        }
    }
    if (index < 0 || index >= held) index = held - 1;
}

// Writes the header and every snapshot; false at the first write that fails.
bool WriteHistory(QSaveFile& file, const THistory& history, int index) {
    uint8_t header[kHeaderBytes];
    WriteBE16(header, static_cast<int>(history.size()));
    WriteBE16(header + 2, index);
    if (!WriteAll(file, header, kHeaderBytes)) return false;
    const size_t chunkSnapshots = std::min<size_t>(kChunkSnapshots, history.size());
    const auto chunk =
        std::make_unique_for_overwrite<uint8_t[]>(chunkSnapshots * kSnapshotFileBytes);
    for (size_t k = 0; k < history.size();) {
        uint8_t* out = chunk.get();
        for (size_t j = 0; j < chunkSnapshots && k < history.size(); ++j, ++k)
            out = EncodeSnapshot(history[k], out);
        if (!WriteAll(file, chunk.get(), out - chunk.get())) return false;
    }
    return true;
}

// A free name beside path for a history file that is kept aside: path.bad, path.bad2, ...
// Empty when none is free.
QString KeptHistoryName(const QString& path) {
    for (int n = 1; n <= 1000; ++n) {
        const QString name = path + QStringLiteral(".bad") + (n > 1 ? QString::number(n) : "");
        if (!QFile::exists(name)) return name;
    }
    return {};
}

// A history file that cannot be used is moved out of the way, so that the save at close does
// not write over it, and the user is told where it went, in one box with the reason when there
// is one. An existing name is never replaced.
void KeepHistoryFileAside(const QString& path, const QString& reason) {
    if (!QFile::exists(path)) {
        if (!reason.isEmpty()) Messages().ShowException(reason);
        return;
    }
    const QString kept = KeptHistoryName(path);
    QString text = path + QStringLiteral(" History file load error");
    if (!kept.isEmpty() && QFile::rename(path, kept))
        text += QStringLiteral(". The file is kept as ") + kept;
    if (!reason.isEmpty()) text += "\n" + reason;
    Messages().ShowMessage(text);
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

// A file that cannot be created is skipped silently; a failed write keeps the old file and is
// reported.
void Table::SaveHistory(const QString& path) {
    RunGuarded([&] {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return;
        if (!WriteHistory(file, History, HistoryIndex) || !CommitSaveFile(file))
            Messages().ShowMessage(path + QStringLiteral(" History file save error"));
    });
}

// A missing file leaves the history as it is; the table keeps its content.
void Table::LoadHistory(const QString& path) {
    THistoryFileRead read(path, std::launch::deferred);
    LoadHistory(read);
}

// A file that holds something but gives no history is kept aside under a new name.
void Table::LoadHistory(THistoryFileRead& read) {
    THistoryFileContent content;
    QString failure;
    try {
        content = read.Take();
    } catch (const std::exception& e) {
        failure = QString::fromStdString(e.what());
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }
    if (!failure.isEmpty() || content.Unusable) {
        KeepHistoryFileAside(read.Path(), failure);
        return;
    }
    if (content.Snapshots.empty()) return;
    History.swap(content.Snapshots);
    HistoryCount = static_cast<int>(History.size());
    HistoryIndex = content.Index;
}

THistoryFileRead::THistoryFileRead(const QString& path, std::launch when) : path_(path) {
    auto read = [path] {
        THistoryFileContent content;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() == 0) return content;
        int count = 0;
        if (!ReadHistoryFile(file, content.Snapshots, content.Index, count)) {
            content.Snapshots.clear();
            content.Unusable = true;
            return content;
        }
        RepairLinks(content.Snapshots, content.Index, count);
        return content;
    };
    try {
        content_ = std::async(when, read);
    } catch (const std::system_error&) {
        content_ = std::async(std::launch::deferred, read);  // no thread to be had: read later
    }
}
