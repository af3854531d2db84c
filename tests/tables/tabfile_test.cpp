// ".tab" files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "TableTestSupport.h"
#include "TestSupport.h"

namespace {

// Each test gets a fresh fixture, and so an empty directory of its own that QTemporaryDir removes
// afterwards. That is what lets tests compare the whole file list.
class TabFile : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
    // A file of n bytes: byte i is (i + 1) & 0xFF, so every entry read from it is nonzero.
    QString FileOfSize(int n) {
        QByteArray bytes(n, '\0');
        for (int i = 0; i < n; ++i) bytes[i] = static_cast<char>((i + 1) & 0xFF);
        const QString path = Path(QString("n%1.tab").arg(n));
        WriteWholeFile(path, bytes);
        return path;
    }

    QTemporaryDir dir;
    RecordingMessages messages;
    BoundTable b;
};

TEST_F(TabFile, SavedFileHoldsTheLowBytesWithParametersFromTheBoxes) {
    b.table.Tab1[0] = 17;
    b.table.Tab1[255] = 255;
    b.table.Tab1[kIatAt] = -30;
    b.table.Tab1[kEctAt + 63] = 30;
    // Only the box is changed, not Tab1: the save has to read the boxes first, or the file would
    // hold the old enrichment value.
    b.view.Texts[0][kEnrichmentFactor - kParamsAt] = "100";
    b.table.SaveTabFile(Path("table"), 1);
    const QByteArray f = ReadWholeFile(Path("table.tab"));
    ASSERT_EQ(f.size(), kTableSize);
    EXPECT_EQ(uint8_t(f[0]), 17);
    EXPECT_EQ(uint8_t(f[255]), 255);
    EXPECT_EQ(uint8_t(f[kMafTime]), 4);
    EXPECT_EQ(uint8_t(f[kEnrichmentFactor]), 255);  // 100 % kept within the byte
    EXPECT_EQ(uint8_t(f[kTpsThreshold]), 255);
    // A negative correction is stored as its low byte, 256 - 30 = 226 = 0xE2, and the load below
    // has to turn it back into -30. Code values stay unsigned, so 255 is not read as -1.
    EXPECT_EQ(uint8_t(f[kIatAt]), 0xE2);
    EXPECT_EQ(uint8_t(f[kEctAt + 63]), 30);
    EXPECT_TRUE(messages.Shown.isEmpty());

    // Cleared so that the -30 checked below can come only from the file. The enrichment box then
    // shows 99, not the 100 typed before: (255 - 128) * 100 / 128 is 99.2.
    b.table.Tab1[kIatAt] = 0;
    b.table.LoadTabFile(Path("table.tab"), 1);
    EXPECT_EQ(b.table.Tab1[kIatAt], -30);
    EXPECT_EQ(b.table.Tab1[kEnrichmentFactor], 255);
    EXPECT_EQ(b.view.Texts[0][kEnrichmentFactor - kParamsAt], "99");
}

// The comparison is case-sensitive, so "c.TAB" does not count as having the suffix and gets a
// second one.
TEST_F(TabFile, SuffixIsAddedUnlessTheNameEndsInExactlyDotTab) {
    b.table.SaveTabFile(Path("a"), 1);
    b.table.SaveTabFile(Path("b.tab"), 1);
    b.table.SaveTabFile(Path("c.TAB"), 1);
    EXPECT_EQ(Files(), (QStringList{"a.tab", "b.tab", "c.TAB.tab"}));
}

TEST_F(TabFile, SecondBlockIsSavedWithItsOwnParameters) {
    b.table.InitSecondTable();
    b.table.Tab2[3] = 99;
    b.view.Texts[1][kSmoothMaf - kParamsAt] = "50";
    b.table.SaveTabFile(Path("two.tab"), 2);
    const QByteArray f = ReadWholeFile(Path("two.tab"));
    EXPECT_EQ(uint8_t(f[3]), 99);
    EXPECT_EQ(uint8_t(f[kSmoothMaf]), 64);
    EXPECT_EQ(b.table.Tab1[kSmoothMaf], 128);
}

struct SizeCase {
    int size;
    int code254;  // Tab1[254] after the load: byte 254 of the file is 255
    std::vector<int> params;
    bool cellsFromFile;
};

// WithParamInterface adds just the parameter; TestWithParam would bring in a second testing::Test
// base beside the one from TabFile.
class TabFileSizes : public TabFile, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(TabFileSizes, LoadFollowsTheReaderRules) {
    const SizeCase& c = GetParam();
    // The 1 differs from the zeros and defaults expected below, so an entry that the load left
    // untouched would show up.
    std::fill(b.table.Tab1.begin(), b.table.Tab1.end(), 1);
    const int count = b.table.HistoryCount;
    b.table.LoadTabFile(FileOfSize(c.size), 1);
    const Table& t = b.table;
    EXPECT_EQ(t.Tab1[254], c.code254);
    EXPECT_EQ(std::vector<int>(t.Tab1.begin() + kParamsAt, t.Tab1.begin() + kIatAt), c.params);
    EXPECT_EQ(t.Tab1[kIatAt], c.cellsFromFile ? 9 : 0);             // byte 265 = 0x09
    EXPECT_EQ(t.Tab1[kTableSize - 1], c.cellsFromFile ? -120 : 0);  // byte 392 = 0x88
    // Even an empty file counts as a successful load and takes one snapshot.
    EXPECT_EQ(t.HistoryCount, count + 1);
    EXPECT_TRUE(messages.Shown.isEmpty());
}

const std::vector<int> kDefaults = {4, 5, 128, 64, 128, 128, 128, 255};
const std::vector<int> kFromFile = {1, 2, 3, 4, 5, 6, 7, 8};  // bytes 257 to 264 of the file

// Up to 256 bytes the parameters get their defaults. From 257 on they come from the file, and
// those past its end become 0 rather than the default. The correction cells need all 392 bytes, so
// 391 gives none; a size of exactly 512 also leaves them at 0, while 511 and 513 load them.
INSTANTIATE_TEST_SUITE_P(
    Sizes, TabFileSizes,
    ::testing::Values(SizeCase{0, 0, kDefaults, false}, SizeCase{200, 0, kDefaults, false},
                      SizeCase{256, 255, kDefaults, false},
                      SizeCase{257, 255, {1, 0, 0, 0, 0, 0, 0, 0}, false},
                      SizeCase{260, 255, {1, 2, 3, 4, 0, 0, 0, 0}, false},
                      SizeCase{300, 255, kFromFile, false}, SizeCase{391, 255, kFromFile, false},
                      SizeCase{392, 255, kFromFile, true}, SizeCase{511, 255, kFromFile, true},
                      SizeCase{512, 255, kFromFile, false}, SizeCase{513, 255, kFromFile, true},
                      SizeCase{600, 255, kFromFile, true}, SizeCase{5000, 255, kFromFile, true}));

TEST_F(TabFile, ShortFileFillsTheCodesItHolds) {
    b.table.LoadTabFile(FileOfSize(100), 1);
    EXPECT_EQ(b.table.Tab1[99], 100);
    EXPECT_EQ(b.table.Tab1[100], 0);
    EXPECT_EQ(b.view.Texts[0][kSmoothMaf - kParamsAt], "100");
}

TEST_F(TabFile, LoadIntoTheSecondBlock) {
    b.table.InitSecondTable();
    b.table.LoadTabFile(FileOfSize(392), 2);
    EXPECT_EQ(b.table.Tab2[10], 11);
    EXPECT_EQ(b.table.Tab1[10], 0);
    EXPECT_EQ(b.view.Texts[1][kMafTime - kParamsAt], "1");
}

TEST_F(TabFile, OneUndoAfterALoadReturnsToTheTableBeforeIt) {
    b.table.Tab1[10] = 42;
    // Tab1 was written directly, which takes no snapshot. Without this one the undo would go back
    // to a state before the 42.
    b.table.PushHistory();
    b.table.LoadTabFile(FileOfSize(392), 1);
    b.table.UndoRedo(0);
    EXPECT_EQ(b.table.Tab1[10], 42);
}

TEST_F(TabFile, FailedLoadShowsThePathAndChangesNothing) {
    b.table.Tab1[10] = 42;
    const int count = b.table.HistoryCount;
    // A directory exists but cannot be read as a file, so it must fail in the same way as a
    // missing path.
    for (const QString& path : {Path("missing.tab"), dir.path()}) {
        b.table.LoadTabFile(path, 1);
        // value(0) yields an empty string when no message was shown, so the check fails without
        // indexing an empty list.
        EXPECT_EQ(messages.Shown.value(0), path + "Tab file load error");
        messages.Shown.clear();
    }
    EXPECT_EQ(b.table.Tab1[10], 42);
    EXPECT_EQ(b.table.HistoryCount, count);
}

TEST_F(TabFile, SaveWhereNothingCanBeCreatedShowsTheSaveError) {
    b.table.SaveTabFile(Path("no/such/dir/x"), 1);
    EXPECT_EQ(messages.Shown, QStringList{"Tab file save error"});
}

TEST_F(TabFile, SaveOverSomethingThatCannotBeReplacedShowsTheDeleteError) {
    QDir(dir.path()).mkdir("busy.tab");
    // The temporary QFile closes at the end of the statement, leaving a file that keeps the
    // directory from being empty and so from being simply removed.
    QFile(Path("busy.tab/inside")).open(QIODevice::WriteOnly);
    b.table.SaveTabFile(Path("busy.tab"), 1);
    EXPECT_EQ(messages.Shown, QStringList{"Can't delete file before saving"});
    EXPECT_TRUE(QFileInfo(Path("busy.tab")).isDir());
}

// The disk fills up while the table is written: the message is shown and the old file stays.
TEST_F(TabFile, FailedSaveKeepsTheOldFile) {
    b.table.Tab1[0] = 17;
    b.table.SaveTabFile(Path("keep.tab"), 1);
    const QByteArray old = ReadWholeFile(Path("keep.tab"));
    // A table takes 392 bytes, so a limit of 100 makes the write fail partway. The lambda reports
    // through its return value, 0 for the one expected message, and the old file is compared
    // outside it.
    const int code = RunWithFileSizeLimit(100, [&] {
        RecordingMessages inChild;
        b.table.Tab1[0] = 18;
        b.table.SaveTabFile(Path("keep.tab"), 1);
        return inChild.Shown == QStringList{"Tab file save error"} ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadWholeFile(Path("keep.tab")), old);
    // No partly written file may stay behind under another name.
    EXPECT_EQ(Files(), QStringList{"keep.tab"});
}

}  // namespace
