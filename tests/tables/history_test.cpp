// The undo/redo history and its file.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <future>
#include <random>

#include "HistoryReference.h"
#include "TableTestSupport.h"
#include "TestSupport.h"
#include "common/BigEndian16.h"
#include "tables/HistoryFileRead.h"

namespace {

// Pushes a snapshot whose Tab1[0] is the given mark value.
void PushTagged(Table& t, int tag) {
    t.Tab1[0] = tag;
    t.PushHistory();
}

TEST(History, FirstAndSecondPushLinkTheSnapshots) {
    Table t(nullptr);
    t.PushHistory();
    ASSERT_EQ(t.HistoryCount, 1);
    EXPECT_EQ(t.HistoryIndex, 0);
    EXPECT_EQ(t.History[0].Prev, 0);
    EXPECT_EQ(t.History[0].Next, 0);

    t.PushHistory();
    EXPECT_EQ(t.HistoryIndex, 1);
    EXPECT_EQ(t.History[1].Prev, 0);
    EXPECT_EQ(t.History[1].Next, 1);
    EXPECT_EQ(t.History[0].Next, 1);
    EXPECT_EQ(t.History[0].Prev, 1);
}

TEST(History, UndoThenRedoWalkAndWrap) {
    BoundTable b;
    Table& t = b.table;
    PushTagged(t, 10);
    PushTagged(t, 20);
    PushTagged(t, 30);
    const ParamTexts texts = b.view.Texts[0];
    t.Tab1[kSmoothMaf] = 1;
    const std::vector<int> tags = {30, 20, 10, 0, 30, 30};  // undo x4 wraps to the newest
    for (int step = 0; step < 4; ++step) {
        t.UndoRedo(0);
        EXPECT_EQ(t.Tab1[0], tags[step + 1]) << step;
    }
    t.UndoRedo(1);  // redo from the newest stays on it
    EXPECT_EQ(t.Tab1[0], 30);
    EXPECT_EQ(t.Tab1[kSmoothMaf], 128);  // parameters come back with the snapshot
    EXPECT_EQ(b.view.Texts[0], texts);   // the edit boxes are not refreshed
}

// A, B, C; two undos; D is linked in after A and keeps B and C reachable by redo.
TEST(History, PushAfterUndoLinksInAfterTheCurrentSnapshot) {
    Table t(nullptr);
    PushTagged(t, 1);
    PushTagged(t, 2);
    PushTagged(t, 3);
    t.UndoRedo(0);
    t.UndoRedo(0);
    ASSERT_EQ(t.HistoryIndex, 0);
    PushTagged(t, 4);
    EXPECT_EQ(t.HistoryIndex, 3);
    EXPECT_EQ(t.History[3].Prev, 0);
    EXPECT_EQ(t.History[3].Next, 1);
    EXPECT_EQ(t.History[0].Next, 3);
    t.UndoRedo(0);
    EXPECT_EQ(t.HistoryIndex, 0);
    t.UndoRedo(1);
    t.UndoRedo(1);
    EXPECT_EQ(t.HistoryIndex, 1);
    EXPECT_EQ(t.Tab1[0], 2);
}

struct RingCase {
    int index;
    int written;
    int prev;
    int next;
    int oldIndex;
    int oldNext;
};

class HistoryRing : public ::testing::TestWithParam<RingCase> {};

TEST_P(HistoryRing, AFullHistoryOverwritesInRingOrder) {
    const RingCase& c = GetParam();
    Table t(nullptr);
    t.History.assign(kHistoryMax, TBufUndoRedo{});
    t.HistoryCount = kHistoryMax;
    t.HistoryIndex = c.index;
    PushTagged(t, 99);
    EXPECT_EQ(t.HistoryCount, kHistoryMax);
    EXPECT_EQ(t.History.size(), size_t{kHistoryMax});
    EXPECT_EQ(t.HistoryIndex, c.written);
    EXPECT_EQ(t.History[c.written].Tab1[0], 99);
    EXPECT_EQ(t.History[c.written].Prev, c.prev);
    EXPECT_EQ(t.History[c.written].Next, c.next);
    EXPECT_EQ(t.History[c.oldIndex].Next, c.oldNext);
}

INSTANTIATE_TEST_SUITE_P(Cases, HistoryRing,
                         ::testing::Values(RingCase{31999, 0, 31999, 1, 31999, 0},
                                           RingCase{31997, 31998, 31997, 0, 31997, 31998},
                                           RingCase{100, 101, 100, 102, 100, 101}));

// Every snapshot carries links of its own, so that a link taken from a neighbour shows.
TEST(History, RelinkAfterReadReachesFourAndFiveBack) {
    constexpr int n = 20;
    Table t(nullptr);
    for (int k = 0; k < n; ++k) t.PushHistory();
    for (int k = 0; k < n; ++k) {
        t.History[k].Prev = static_cast<int16_t>((7 * k + 3) % n);
        t.History[k].Next = static_cast<int16_t>((3 * k + 11) % n);
    }
    const THistory base = t.History;
    for (int i : {0, 3, 4, 5, 6, 11, n - 1}) {
        t.History = base;
        t.HistoryIndex = i;
        t.RelinkHistoryAfterRead();
        for (int k = 0; k < n; ++k) {
            int prev = base[k].Prev;
            int next = base[k].Next;
            if (i >= 5 && k == i) prev = base[i - 4].Prev;
            if (i >= 5 && k == i - 5) next = i;
            EXPECT_EQ(t.History[k].Prev, prev) << "index " << i << ", snapshot " << k;
            EXPECT_EQ(t.History[k].Next, next) << "index " << i << ", snapshot " << k;
        }
    }
}

// Snapshots k = 0..n-1 tagged k in Tab1[0], pushed one after another.
void PushTaggedRun(Table& t, int n) {
    for (int k = 0; k < n; ++k) PushTagged(t, k);
}

// The links and tags of a run pushed by PushTaggedRun: the number of snapshots that differ.
int RunMismatches(const Table& t, int n) {
    int wrong = 0;
    for (int k = 0; k < n; ++k) {
        const TBufUndoRedo& s = t.History[k];
        const int prev = k == 0 ? n - 1 : k - 1;
        const int next = k == n - 1 ? k : k + 1;
        wrong += s.Tab1[0] != k || s.Prev != prev || s.Next != next;
    }
    return wrong;
}

// Growing from one block of snapshots into the next and the one after moves nothing: every
// snapshot keeps its values and links, and undo walks back across the blocks.
TEST(History, GrowingPastABlockKeepsEverySnapshot) {
    const int n = 2 * THistory::kBlockSlots + 3;
    Table t(nullptr);
    PushTaggedRun(t, n);
    ASSERT_EQ(t.History.size(), size_t(n));
    EXPECT_EQ(RunMismatches(t, n), 0);
    for (int k = n - 2; k >= int(THistory::kBlockSlots) - 2; --k) {
        t.UndoRedo(0);
        ASSERT_EQ(t.Tab1[0], k);
    }
}

class HistoryFile : public ::testing::Test {
protected:
    QString Path() const { return dir.filePath("UndoRedoHistory.his"); }
    // A history of ten snapshots, whose Tab1[0] tells them apart, saved to Path().
    void SaveTen() {
        Table t(nullptr);
        for (int k = 0; k < 10; ++k) PushTagged(t, k + 1);
        t.SaveHistory(Path());
    }
    // A working table with its own one-snapshot history, loading Path().
    void ExpectIgnored() {
        BoundTable b;
        b.table.Tab1[5] = 77;
        b.table.LoadHistory(Path());
        EXPECT_EQ(b.table.HistoryCount, 1);
        EXPECT_EQ(b.table.History.size(), 1u);
        EXPECT_EQ(b.table.HistoryIndex, 0);
        EXPECT_EQ(b.table.Tab1[5], 77);
    }
    void Patch(int offset, int value) {
        QByteArray bytes = ReadWholeFile(Path());
        WriteBE16(reinterpret_cast<uint8_t*>(bytes.data()) + offset, value);
        WriteWholeFile(Path(), bytes);
    }
    // Loads Path() into a working table, which keeps its own history; the file is found under
    // the kept name with its bytes, and one message names both. The close that follows writes a
    // new file and leaves the kept one alone.
    void ExpectKeptAside(const QString& keptName) {
        const QByteArray bytes = ReadWholeFile(Path());
        const QString kept = dir.filePath(keptName);
        RecordingMessages messages;
        ExpectIgnored();
        EXPECT_EQ(messages.Shown,
                  QStringList{Path() + " History file load error. The file is kept as " + kept});
        EXPECT_FALSE(QFile::exists(Path()));
        EXPECT_EQ(ReadWholeFile(kept), bytes);
        Table closing(nullptr);
        closing.PushHistory();
        closing.SaveHistory(Path());
        EXPECT_EQ(ReadWholeFile(kept), bytes);
        EXPECT_EQ(ReadWholeFile(Path()).size(), 4 + 4164);
    }

    QTemporaryDir dir;
};

TEST_F(HistoryFile, RoundTripKeepsEverySnapshotValue) {
    BoundTable b;
    Table& t = b.table;
    t.Tab1[kIatAt] = -30;
    t.Tab1[kEctAt + 63] = 30;
    t.Tab2[7] = 255;
    t.Tab1Marks[100] = t.Tab2Marks[300] = kMarked;
    t.Trained[3] = 200;
    t.TrainedMarks[4] = kMarked;
    t.PushHistory();
    t.UndoRedo(0);
    t.SaveHistory(Path());
    EXPECT_EQ(ReadWholeFile(Path()).size(), 4 + 4164 * 2);

    BoundTable loaded;
    loaded.table.Tab1[9] = 9;
    loaded.table.LoadHistory(Path());
    EXPECT_EQ(loaded.table.HistoryCount, 2);
    EXPECT_EQ(loaded.table.HistoryIndex, 0);
    EXPECT_EQ(loaded.table.Tab1[9], 9);  // loading applies no snapshot
    loaded.table.UndoRedo(1);
    EXPECT_EQ(loaded.table.Tab1[kIatAt], -30);
    EXPECT_EQ(loaded.table.Tab1[kEctAt + 63], 30);
    EXPECT_EQ(loaded.table.Tab2[7], 255);
    EXPECT_EQ(loaded.table.Tab1Marks[100], kMarked);
    EXPECT_EQ(loaded.table.Tab2Marks[300], kMarked);
    EXPECT_EQ(loaded.table.Trained[3], 200);
    EXPECT_EQ(loaded.table.TrainedMarks[4], kMarked);
    EXPECT_EQ(loaded.table.Tab1[kSmoothMaf], 128);
}

// Header, then per snapshot Tab1, Tab2, Tab1Marks, Tab2Marks, Trained, TrainedMarks, Prev, Next.
TEST_F(HistoryFile, LayoutIsBigEndianWithTrainedBeforeItsMarks) {
    Table t(nullptr);
    t.Tab1[kIatAt] = -5;
    t.Tab1[0] = 0x0102;
    t.Tab2[1] = 3;
    t.Tab1Marks[2] = kMarked;
    t.Tab2Marks[3] = 4;
    t.Trained[5] = 6;
    t.TrainedMarks[5] = 7;
    t.PushHistory();
    t.PushHistory();
    t.SaveHistory(Path());
    const QByteArray f = ReadWholeFile(Path());
    auto at = [&](int offset) {
        return ReadSignedBE16(reinterpret_cast<const uint8_t*>(f.constData()) + offset);
    };
    ASSERT_EQ(f.size(), 4 + 2 * 4164);
    EXPECT_EQ(at(0), 2);
    EXPECT_EQ(at(2), 1);
    EXPECT_EQ(uint8_t(f[4]), 0x01);
    EXPECT_EQ(uint8_t(f[5]), 0x02);
    EXPECT_EQ(uint8_t(f[4 + 2 * kIatAt]), 0xFF);
    EXPECT_EQ(uint8_t(f[4 + 2 * kIatAt + 1]), 0xFB);
    EXPECT_EQ(at(4 + 784 + 2), 3);
    EXPECT_EQ(at(4 + 1568 + 4), kMarked);
    EXPECT_EQ(at(4 + 2352 + 6), 4);
    EXPECT_EQ(at(4 + 3136 + 10), 6);
    EXPECT_EQ(at(4 + 3648 + 10), 7);
    EXPECT_EQ(at(4 + 4160), 1);         // snapshot 0: Prev follows the newest
    EXPECT_EQ(at(4 + 4162), 1);         // and Next
    EXPECT_EQ(at(4 + 4164 + 4160), 0);  // snapshot 1: Prev
    EXPECT_EQ(at(4 + 4164 + 4162), 1);  // Next: itself
}

TEST_F(HistoryFile, MissingOrEmptyFileLeavesTheHistorySilently) {
    for (bool empty : {false, true}) {
        if (empty) WriteWholeFile(Path(), {});
        RecordingMessages messages;
        ExpectIgnored();
        EXPECT_TRUE(messages.Shown.isEmpty());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), empty ? 1 : 0);
    }
}

struct DamageCase {
    const char* what;
    int offset;
    int value;
    int cut;  // the file's length after the damage; -1 for whole
};
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.what;
}

class UnusableHistory : public HistoryFile, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(UnusableHistory, IsKeptAsideAndSaidOnce) {
    SaveTen();
    const DamageCase& c = GetParam();
    if (c.offset >= 0) Patch(c.offset, c.value);
    if (c.cut >= 0) WriteWholeFile(Path(), ReadWholeFile(Path()).left(c.cut));
    ExpectKeptAside("UndoRedoHistory.his.bad");
}

INSTANTIATE_TEST_SUITE_P(Faults, UnusableHistory,
                         ::testing::Values(DamageCase{"count 0", 0, 0, -1},
                                           DamageCase{"count over the cap", 0, 32001, -1},
                                           DamageCase{"negative count", 0, 0x8000, -1},
                                           DamageCase{"cut in the header", -1, 0, 3},
                                           DamageCase{"header only", -1, 0, 4},
                                           DamageCase{"cut in the first snapshot", -1, 0, 4163}),
                         [](const auto& info) {
                             std::string name = info.param.what;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// A second damaged file goes beside the first kept one, never over it.
TEST_F(HistoryFile, AKeptCopyIsNeverReplaced) {
    WriteWholeFile(dir.filePath("UndoRedoHistory.his.bad"), "kept before");
    WriteWholeFile(Path(), "garbage");
    ExpectKeptAside("UndoRedoHistory.his.bad2");
    EXPECT_EQ(ReadWholeFile(dir.filePath("UndoRedoHistory.his.bad")), "kept before");
}

// Ten snapshots whose links are not in file order: six in a row, three undos, four more.
void SaveBranchedTen(const QString& path) {
    Table t(nullptr);
    for (int k = 0; k < 6; ++k) PushTagged(t, k + 1);
    for (int k = 0; k < 3; ++k) t.UndoRedo(0);
    for (int k = 6; k < 10; ++k) PushTagged(t, k + 1);
    ASSERT_EQ(t.HistoryIndex, 9);
    t.SaveHistory(path);
}

struct RepairCase {
    const char* what;
    int offset;
    int value;
    bool fileOrder;  // the links come back in file order; else as saved
};
void PrintTo(const RepairCase& c, std::ostream* os) {
    *os << c.what;
}

class RepairedHistory : public HistoryFile, public ::testing::WithParamInterface<RepairCase> {};

// Every snapshot is taken with its values; nothing points past the ten, and no message.
TEST_P(RepairedHistory, KeepsEverySnapshot) {
    const RepairCase& c = GetParam();
    SaveBranchedTen(Path());
    Table saved(nullptr);
    saved.LoadHistory(Path());
    ASSERT_EQ(saved.HistoryCount, 10);
    ASSERT_EQ(saved.History[6].Prev, 2);  // linked in after an undo, not in file order
    Patch(c.offset, c.value);
    RecordingMessages messages;
    BoundTable b;
    b.table.Tab1[5] = 77;
    b.table.LoadHistory(Path());
    EXPECT_TRUE(messages.Shown.isEmpty());
    ASSERT_EQ(b.table.HistoryCount, 10);
    ASSERT_EQ(b.table.History.size(), 10u);
    EXPECT_EQ(b.table.HistoryIndex, 9);
    EXPECT_EQ(b.table.Tab1[5], 77);
    for (int k = 0; k < 10; ++k) {
        const TBufUndoRedo& s = b.table.History[k];
        EXPECT_EQ(s.Tab1[0], k + 1) << k;
        EXPECT_EQ(s.Prev, c.fileOrder ? (k + 9) % 10 : saved.History[k].Prev) << k;
        EXPECT_EQ(s.Next, c.fileOrder ? std::min(k + 1, 9) : saved.History[k].Next) << k;
    }
    EXPECT_TRUE(QFile::exists(Path()));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RepairedHistory,
    ::testing::Values(RepairCase{"index past the count", 2, 10, false},
                      RepairCase{"negative index", 2, 0xFFFF, false},
                      RepairCase{"prev past the count", 4 + 4164 * 3 + 4160, 10, true},
                      RepairCase{"next past the count", 4 + 4164 * 9 + 4162, 12, true},
                      RepairCase{"negative next", 4 + 4162, 0xFFFE, true}),
    [](const auto& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// Cut in its tenth snapshot: nine are taken, and nothing links past them.
TEST_F(HistoryFile, CutFileKeepsTheWholeSnapshotsBeforeTheCut) {
    SaveTen();
    WriteWholeFile(Path(), ReadWholeFile(Path()).left(4 + 4164 * 9 + 1000));
    BoundTable b;
    b.table.LoadHistory(Path());
    ASSERT_EQ(b.table.HistoryCount, 9);
    ASSERT_EQ(b.table.History.size(), 9u);
    EXPECT_EQ(b.table.HistoryIndex, 8);
    for (const TBufUndoRedo& s : b.table.History) {
        EXPECT_LT(s.Prev, 9);
        EXPECT_LT(s.Next, 9);
    }
    for (int step = 0; step < 20; ++step) b.table.UndoRedo(step % 3 == 0);
    EXPECT_GT(b.table.Tab1[0], 0);
    b.table.PushHistory();
    EXPECT_EQ(b.table.HistoryCount, 10);
}

// A count at the cap is a history cut short after its tenth snapshot.
TEST_F(HistoryFile, CountAtTheCapIsTaken) {
    SaveTen();
    Patch(0, kHistoryMax);
    BoundTable b;
    b.table.LoadHistory(Path());
    EXPECT_EQ(b.table.HistoryCount, 10);
    EXPECT_EQ(b.table.HistoryIndex, 9);
}

TEST_F(HistoryFile, LongerFileThanItsCountTakesTheCount) {
    SaveTen();
    WriteWholeFile(Path(), ReadWholeFile(Path()) + QByteArray(4164, '\0'));
    BoundTable b;
    b.table.LoadHistory(Path());
    EXPECT_EQ(b.table.HistoryCount, 10);
}

// The disk fills up while the history is written: at the first write, in the middle of a chunk
// or at the final flush of a short last chunk. The old file stays whole, and one message says so.
TEST_F(HistoryFile, FailedSaveKeepsTheOldFileAndSaysSo) {
    SaveTen();
    const QByteArray old = ReadWholeFile(Path());
    const QString said = Path() + " History file save error";
    for (auto [snapshots, limit] : {std::pair{1, 0}, {5, 10000}, {257, 4 + 4164 * 256 + 100}}) {
        const int code = RunWithFileSizeLimit(limit, [&, n = snapshots] {
            RecordingMessages messages;
            Table t(nullptr);
            for (int k = 0; k < n; ++k) PushTagged(t, 50 + k);
            t.SaveHistory(Path());
            return messages.Shown == QStringList{said} && messages.Exceptions.isEmpty() ? 0 : 1;
        });
        EXPECT_EQ(code, 0) << snapshots;
        EXPECT_EQ(ReadWholeFile(Path()), old) << snapshots;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"UndoRedoHistory.his"});
    }
}

TEST_F(HistoryFile, SaveToAnUnwritablePlaceSaysNothing) {
    RecordingMessages messages;
    Table t(nullptr);
    t.PushHistory();
    t.SaveHistory(dir.filePath("missing/UndoRedoHistory.his"));
    EXPECT_TRUE(messages.Shown.isEmpty());
    EXPECT_TRUE(messages.Exceptions.isEmpty());
}

// A history over several blocks comes back from its file unchanged, and is saved byte for byte
// as it was read.
TEST_F(HistoryFile, SeveralBlocksRoundTripByteForByte) {
    const int n = 3 * THistory::kBlockSlots + 5;
    Table t(nullptr);
    PushTaggedRun(t, n);
    t.SaveHistory(Path());
    BoundTable b;
    b.table.LoadHistory(Path());
    ASSERT_EQ(b.table.HistoryCount, n);
    EXPECT_EQ(b.table.HistoryIndex, n - 1);
    EXPECT_EQ(RunMismatches(b.table, n), 0);
    const QString again = dir.filePath("again.his");
    b.table.SaveHistory(again);
    EXPECT_EQ(ReadWholeFile(again), ReadWholeFile(Path()));
}

struct LargeFileCase {
    const char* what;
    int count;      // in the header
    int snapshots;  // whole ones in the file
    int badLink;    // the snapshot whose Next is set past the count; -1 for none
    int cut;        // bytes of the next snapshot after the whole ones
};
void PrintTo(const LargeFileCase& c, std::ostream* os) {
    *os << c.what;
}

class HistoryLargeFile : public HistoryFile, public ::testing::WithParamInterface<LargeFileCase> {};

// A file over nine blocks of snapshots, read on several threads at once, gives what a plain
// reading of the file, snapshot after snapshot, gives: every value, link and the index.
TEST_P(HistoryLargeFile, ThreadedLoadMatchesAPlainReading) {
    const LargeFileCase& c = GetParam();
    std::mt19937 random(c.snapshots);
    QByteArray file(4 + 4164 * c.snapshots + c.cut, '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(file.data());
    for (int at = 0; at < file.size(); at += 2) WriteBE16(bytes + at, int(random() & 0xFFFF));
    WriteBE16(bytes, c.count);
    WriteBE16(bytes + 2, c.count - 3);
    for (int k = 0; k < c.snapshots; ++k) {
        WriteBE16(bytes + 4 + 4164 * k + 4160, int(random() % c.count));
        WriteBE16(bytes + 4 + 4164 * k + 4162, int(random() % c.count));
    }
    if (c.badLink >= 0) WriteBE16(bytes + 4 + 4164 * c.badLink + 4162, c.count);
    WriteWholeFile(Path(), file);
    const RefHistory ref = ReadReferenceHistory(file);
    ASSERT_EQ(ref.Result, RefHistory::Taken);
    ASSERT_GT(ref.Snapshots.size(), 8 * THistory::kBlockSlots);

    RecordingMessages messages;
    THistoryFileRead read(Path(), std::launch::async);
    BoundTable b;
    b.table.LoadHistory(read);
    EXPECT_TRUE(messages.Shown.isEmpty());
    EXPECT_EQ(b.table.HistoryCount, int(ref.Snapshots.size()));
    EXPECT_EQ(DifferenceFromReference(b.table.History, b.table.HistoryIndex, ref).toStdString(),
              "");
}

constexpr int kNineBlocks = 9 * int(THistory::kBlockSlots);

INSTANTIATE_TEST_SUITE_P(
    Faults, HistoryLargeFile,
    ::testing::Values(LargeFileCase{"whole", kNineBlocks + 17, kNineBlocks + 17, -1, 0},
                      LargeFileCase{"one link out of range late", kNineBlocks + 17,
                                    kNineBlocks + 17, kNineBlocks - 2, 0},
                      LargeFileCase{"cut in a late block", kNineBlocks + 40, kNineBlocks + 9, -1,
                                    1000}),
    [](const auto& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

class PushAfterLoad : public HistoryFile, public ::testing::WithParamInterface<int> {};

// The first edit after a start with a history short of the cap appends after the saved newest
// snapshot, wherever the loaded snapshots end in their block.
TEST_P(PushAfterLoad, AppendsAfterTheSavedNewest) {
    const int n = GetParam();
    {
        Table t(nullptr);
        PushTaggedRun(t, n);
        t.SaveHistory(Path());
    }
    BoundTable b;
    Table& t = b.table;
    t.LoadHistory(Path());
    ASSERT_EQ(t.HistoryCount, n);
    PushTagged(t, n);
    ASSERT_EQ(t.HistoryCount, n + 1);
    EXPECT_EQ(t.HistoryIndex, n);
    EXPECT_EQ(RunMismatches(t, n + 1), 0);
    t.UndoRedo(0);
    EXPECT_EQ(t.Tab1[0], n - 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PushAfterLoad,
                         ::testing::Values(1, int(THistory::kBlockSlots) - 1,
                                           int(THistory::kBlockSlots), kHistoryMax - 1));

}  // namespace
