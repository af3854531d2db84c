// The undo/redo history and its file.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "TableTestSupport.h"
#include "TestSupport.h"
#include "common/BigEndian16.h"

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

TEST(History, RelinkAfterReadReachesFourAndFiveBack) {
    Table t(nullptr);
    for (int k = 0; k < 4; ++k) t.PushHistory();
    t.HistoryIndex = 3;
    const THistory before = t.History;
    t.RelinkHistoryAfterRead();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(t.History[k].Prev, before[k].Prev);

    for (int k = 0; k < 4; ++k) t.PushHistory();
    ASSERT_EQ(t.HistoryIndex, 7);
    t.History[3].Prev = 1;
    t.RelinkHistoryAfterRead();
    EXPECT_EQ(t.History[7].Prev, 1);
    EXPECT_EQ(t.History[2].Next, 7);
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

TEST_F(HistoryFile, MissingFileLeavesTheHistory) {
    ExpectIgnored();
}

struct DamageCase {
    const char* what;
    int offset;
    int value;
};

class DamagedHistory : public HistoryFile, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedHistory, IsIgnored) {
    SaveTen();
    Patch(GetParam().offset, GetParam().value);
    ExpectIgnored();
}

INSTANTIATE_TEST_SUITE_P(Faults, DamagedHistory,
                         ::testing::Values(DamageCase{"count 0", 0, 0},
                                           DamageCase{"count over the cap", 0, 32001},
                                           DamageCase{"negative count", 0, 0x8000},
                                           DamageCase{"index", 2, 10},
                                           DamageCase{"negative index", 2, 0xFFFF},
                                           DamageCase{"prev", 4 + 4164 * 3 + 4160, 10},
                                           DamageCase{"next", 4 + 4164 * 9 + 4162, 12},
                                           DamageCase{"negative next", 4 + 4162, 0xFFFE}),
                         [](const auto& info) {
                             std::string name = info.param.what;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST_F(HistoryFile, HeaderOnlyOrEmptyFilesAreIgnored) {
    for (int size : {0, 3, 4, 4 + 4163}) {
        SaveTen();
        WriteWholeFile(Path(), ReadWholeFile(Path()).left(size));
        ExpectIgnored();
    }
}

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

// The disk fills up while the history is written, in the middle of a chunk or at the final
// flush of a short last chunk: the old file stays whole.
TEST_F(HistoryFile, FailedSaveKeepsTheOldFileSilently) {
    SaveTen();
    const QByteArray old = ReadWholeFile(Path());
    for (auto [snapshots, limit] : {std::pair{5, 10000}, {257, 4 + 4164 * 256 + 100}}) {
        const int code = RunWithFileSizeLimit(limit, [&, n = snapshots] {
            RecordingMessages messages;
            Table t(nullptr);
            for (int k = 0; k < n; ++k) PushTagged(t, 50 + k);
            t.SaveHistory(Path());
            return messages.Shown.isEmpty() && messages.Exceptions.isEmpty() ? 0 : 1;
        });
        EXPECT_EQ(code, 0);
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
