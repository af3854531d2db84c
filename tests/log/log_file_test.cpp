/*
 * Checks how Log saves its rows to disk and loads them back, in the current form (15-byte header,
 * 15-byte rows) and the older one (24-byte header, 8-byte rows). Small helpers build files byte by
 * byte, so that the layout is pinned independently of the saving code, and the fixture supplies a
 * temporary directory, a log and recorders for messages and drawing. Tests either save a filled
 * log and inspect the bytes, or write bytes and inspect the loaded columns. The failure tests put
 * known rows or old file contents in place first, then check that a refused load or save leaves
 * them as they were.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "LogTestSupport.h"
#include "TestSupport.h"

namespace {

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look the
// same to the caller.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT macros return only from this helper: after a failure the calling test is marked
// failed but goes on running.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Layout: the calibration pair in bytes 0 and 1, the tag in bytes 2 to 6, the version in byte 10.
// The replace swaps five bytes for five, so the length stays 15, and byte 7 stays zero, which
// ReadPlainly counts as part of the tag.
QByteArray CurrentHeader(uint8_t tpsMin = 0, uint8_t tpsMax = 0, uint8_t version = 1) {
    QByteArray h(15, '\0');
    h[0] = static_cast<char>(tpsMin);
    h[1] = static_cast<char>(tpsMax);
    h.replace(2, 5, "VoRkA");
    h[10] = static_cast<char>(version);
    return h;
}

// The cast keeps the low eight bits of each value, so 0xFE and 140 can be written as plain ints
// although char may be signed.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values) b.append(static_cast<char>(v));
    return b;
}

// The recorder of messages is not handed to a Log: the tests read from it what this log reports
// and also what the separate "loaded" logs report.
struct LogFileFixture : ::testing::Test {
    QTemporaryDir dir;
    RecordingMessages messages;
    Log log{nullptr, nullptr, nullptr};
    RecordingLogView view;

    LogFileFixture() { log.SetView(&view); }
    QString Path(const QString& name) const { return dir.filePath(name); }
    // Columns that are not named are stored as 0.
    void AddRow(std::initializer_list<std::pair<int, int32_t>> values) {
        LogRow row{};
        for (auto [column, value] : values) row[column] = value;
        log.AppendRow(row);
    }
    // A log whose rows the test can recognise again: row r holds r in "Converter".
    void FillNumbered(int rows) {
        // A file keeps one byte of this column, hence the wrap: rows 0 and 256 both hold 0.
        for (int r = 0; r < rows; ++r) AddRow({{LogCol::Converter, r % 256}, {LogCol::Maf, 7}});
    }
};

TEST_F(LogFileFixture, EveryStoredColumnRoundTripsOverItsRange) {
    // 600 rows are enough for a full cycle of each pattern below: 256 values for the byte columns
    // and 511 for the signed ones.
    for (int r = 0; r < 600; ++r) {
        const int b = r % 256;
        LogRow row{};
        for (int c : {LogCol::Converter, LogCol::CorrectedTableOutput, LogCol::Maf, LogCol::Tps,
                      LogCol::O2, LogCol::Iat, LogCol::Ect, LogCol::O2Sm})
            row[c] = (b + c * 37) % 256;
        // The factor 37 is odd, so in a given row each of these columns holds a different byte,
        // and two swapped columns cannot pass unnoticed.
        row[LogCol::Marker] = r % 2 ? 128 : 0;
        // Moves both bytes of the 16-bit value: row 0 gives 255, row 598 gives 65437 and row 599
        // wraps to 10.
        row[LogCol::RpmPeriod] = (r * 109 + 255) % 65536;
        // Runs from -255 to 255 while "LogCorr" runs from 255 to -255. With opposite signs in the
        // same row, a mix-up of the two sign bytes would show.
        row[LogCol::Corr] = (r % 511) - 255;
        row[LogCol::LogCorr] = 255 - (r % 511);
        // Set although the file has no place for it: the loaded column must come back empty, not
        // holding -3.
        row[LogCol::IatCorrection] = -3;
        log.AppendRow(row);
    }
    log.HeaderTpsMin = 0x1F4;  // only the low 8 bits are kept
    log.HeaderTpsMax = 220;
    // Copied before the save, so the comparison is with the rows as they were appended, even if
    // saving were to change the log.
    const auto before = [&] {
        std::vector<std::vector<int32_t>> all;
        for (int c = 0; c < kLogColumnCount; ++c) all.push_back(ColumnValues(log, c));
        return all;
    }();
    log.SaveToFile(Path("round"));
    ASSERT_TRUE(messages.Shown.isEmpty());
    EXPECT_EQ(ReadAll(Path("round.log")).size(), 15 + 600 * 15);

    Log loaded(nullptr, nullptr, nullptr);
    loaded.LoadFromFile(Path("round.log"));
    ASSERT_TRUE(messages.Shown.isEmpty());
    for (int c = 0; c < kLogColumnCount; ++c) {
        SCOPED_TRACE(kLogColumnTitles[c]);
        if (c == LogCol::IatCorrection || c == LogCol::EctCorrection)
            EXPECT_TRUE(ColumnValues(loaded, c).empty());
        else
            EXPECT_EQ(ColumnValues(loaded, c), before[c]);
    }
    EXPECT_EQ(loaded.HeaderTpsMin, 0xF4);
    EXPECT_EQ(loaded.HeaderTpsMax, 220);
}

TEST_F(LogFileFixture, RowBytesSignBytesAndLowBytes) {
    // Signed columns are written as the low byte of the magnitude and then a sign byte: -5 becomes
    // 5, 0x80. The period is written high byte first, and -3 in a column without a sign byte
    // becomes 253. The magnitude 256 has a low byte of 0, so only its sign byte is left and it
    // loads as 0.
    AddRow({{LogCol::Corr, -5},
            {LogCol::RpmPeriod, 0x1234},
            {LogCol::CorrectedTableOutput, -3},
            {LogCol::LogCorr, -256}});
    // Values above 255 lose their high part: 300 - 256 = 44 and 260 - 256 = 4.
    AddRow({{LogCol::Corr, 300}, {LogCol::CorrectedTableOutput, 260}, {LogCol::LogCorr, 7}});
    log.SaveToFile(Path("bytes.log"));
    const QByteArray file = ReadAll(Path("bytes.log"));
    EXPECT_EQ(file.left(15), CurrentHeader());
    EXPECT_EQ(file.mid(15, 15), Bytes({0, 0, 253, 0, 0, 0x12, 0x34, 0, 5, 0x80, 0, 0, 0, 0, 0x80}));
    EXPECT_EQ(file.mid(30, 15), Bytes({0, 0, 4, 0, 0, 0, 0, 0, 44, 0, 0, 0, 0, 7, 0}));

    // Loads into the log that still holds the two saved rows. Two values per column, not four,
    // show that a load replaces the rows.
    log.LoadFromFile(Path("bytes.log"));
    EXPECT_EQ(ColumnValues(log, LogCol::Corr), (std::vector<int32_t>{-5, 44}));
    EXPECT_EQ(ColumnValues(log, LogCol::LogCorr), (std::vector<int32_t>{0, 7}));
    EXPECT_EQ(ColumnValues(log, LogCol::CorrectedTableOutput), (std::vector<int32_t>{253, 4}));
    EXPECT_EQ(ColumnValues(log, LogCol::RpmPeriod), (std::vector<int32_t>{0x1234, 0}));
}

TEST_F(LogFileFixture, AnyNonzeroSignByteReadsNegative) {
    QByteArray file = CurrentHeader(3, 250);
    // The first sign byte is 0x01, not the 0x80 that a save writes, and must still turn 9 into -9.
    // The period 0xFFFE must come out as 65534, not as a negative number.
    file += Bytes({1, 128, 2, 3, 4, 0xFF, 0xFE, 5, 9, 0x01, 6, 7, 8, 10, 0x80});
    file += Bytes({1, 0, 2, 3, 4, 0, 1, 5, 9, 0x00, 6, 7, 8, 10, 0x00});
    WriteAll(Path("sign.log"), file);
    log.LoadFromFile(Path("sign.log"));
    EXPECT_EQ(ColumnValues(log, LogCol::Corr), (std::vector<int32_t>{-9, 9}));
    EXPECT_EQ(ColumnValues(log, LogCol::LogCorr), (std::vector<int32_t>{-10, 10}));
    EXPECT_EQ(ColumnValues(log, LogCol::RpmPeriod), (std::vector<int32_t>{0xFFFE, 1}));
    EXPECT_EQ(ColumnValues(log, LogCol::Marker), (std::vector<int32_t>{128, 0}));
    EXPECT_EQ(log.HeaderTpsMin, 3);
    EXPECT_EQ(log.HeaderTpsMax, 250);
}

// Every byte of a hand-written row lands in its own column.
TEST_F(LogFileFixture, EachRowByteFillsItsColumn) {
    QByteArray file = CurrentHeader();
    // Each column gets a value of its own, so a misplaced byte shows where it came from. Swapped
    // period bytes would give 0x1001 instead of 0x0110. The two zeros at offsets 9 and 14 are sign
    // bytes, which have no column.
    file += Bytes({11, 12, 13, 14, 15, 0x01, 0x10, 17, 18, 0, 20, 21, 22, 23, 0});
    WriteAll(Path("layout.log"), file);
    log.LoadFromFile(Path("layout.log"));
    const std::pair<int, int32_t> expected[] = {
        {LogCol::Converter, 11}, {LogCol::Marker, 12}, {LogCol::CorrectedTableOutput, 13},
        {LogCol::Maf, 14},       {LogCol::Tps, 15},    {LogCol::RpmPeriod, 0x0110},
        {LogCol::O2, 17},        {LogCol::Corr, 18},   {LogCol::Iat, 20},
        {LogCol::Ect, 21},       {LogCol::O2Sm, 22},   {LogCol::LogCorr, 23}};
    for (const auto& [column, value] : expected)
        EXPECT_EQ(ColumnValues(log, column), std::vector<int32_t>{value})
            << kLogColumnTitles[column];
    EXPECT_TRUE(ColumnValues(log, LogCol::IatCorrection).empty());
    EXPECT_TRUE(ColumnValues(log, LogCol::EctCorrection).empty());

    // Saved again, the row comes out byte for byte.
    log.SaveToFile(Path("again.log"));
    EXPECT_EQ(ReadAll(Path("again.log")), file);
}

// A file in the older form: 24-byte header, 8-byte rows of the first seven columns.
QByteArray OldForm(const QByteArray& firstBytesOfHeader, int rows, int extraBytes = 0) {
    // The given bytes, at most 24, are padded with 0x55 up to the older header's length. A 15-byte
    // current header therefore gets nine bytes of padding. The 140 in the last byte of each row
    // would turn negative if it were read as a signed char.
    QByteArray file = firstBytesOfHeader;
    file.append(QByteArray(24 - file.size(), '\x55'));
    for (int r = 0; r < rows; ++r) file += Bytes({r, 128, 2, 3, 4, 0x01, 0x02, 140});
    file.append(QByteArray(extraBytes, '\x11'));
    return file;
}

TEST_F(LogFileFixture, OlderFormAndATagWithAnotherVersionReadAsEightByteRows) {
    struct Case {
        const char* name;
        QByteArray file;
        // "old-partial" ends one byte short of a fourth row, which must be dropped. "version2"
        // carries the right tag, but its version byte is 2, so the older layout applies.
        // "old-empty" is exactly one header long and is a valid file without rows.
        int rows;
    } cases[] = {
        {"old", OldForm(Bytes({9, 200}), 3), 3},
        {"old-partial", OldForm(Bytes({9, 200}), 3, 7), 3},
        {"version2", OldForm(CurrentHeader(9, 200, 2), 2), 2},
        {"old-empty", OldForm(Bytes({9, 200}), 0), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        // Five earlier rows that the load must replace; without them the "old-empty" case could
        // not tell a load from no load.
        FillNumbered(5);
        WriteAll(Path(c.name), c.file);
        log.LoadFromFile(Path(c.name));
        EXPECT_TRUE(messages.Shown.isEmpty());
        EXPECT_EQ(log.Rows(), c.rows);
        EXPECT_EQ(log.HeaderTpsMin, 9);
        EXPECT_EQ(log.HeaderTpsMax, 200);
        if (c.rows > 0) {
            EXPECT_EQ(ColumnValues(log, LogCol::Converter).back(), c.rows - 1);
            EXPECT_EQ(ColumnValues(log, LogCol::RpmPeriod).back(), 0x0102);
            EXPECT_EQ(ColumnValues(log, LogCol::O2).back(), 140);
        }
        // Columns which the older form lacks are filled with one zero per row, so they stay as
        // long as the others; the correction column checked below stays empty instead.
        for (int col : {LogCol::Corr, LogCol::Iat, LogCol::Ect, LogCol::O2Sm, LogCol::LogCorr})
            EXPECT_EQ(ColumnValues(log, col), std::vector<int32_t>(c.rows, 0));
        EXPECT_TRUE(ColumnValues(log, LogCol::IatCorrection).empty());
    }
}

// A long file is read in slices of rows, several at once: every row lands where it belongs, in
// both forms, up to the last partial slice.
TEST_F(LogFileFixture, ALongFileLoadsEveryRowInItsPlace) {
    const int rows = 300'000;
    QByteArray old = Bytes({9, 200}) + QByteArray(22, '\0');
    for (int r = 0; r < rows; ++r) {
        LogRow row{};
        row[LogCol::Converter] = r % 256;
        // The other columns of the older form repeat every 65536 rows or sooner, so a slice put
        // down 131072 rows away would look right in them. This one changes every 4096 rows and
        // differs by 32 over that distance.
        row[LogCol::Maf] = (r >> 12) % 256;  // the chunk of rows
        row[LogCol::RpmPeriod] = r % 65536;
        row[LogCol::Corr] = (r % 511) - 255;
        row[LogCol::O2Sm] = (r >> 8) % 256;
        log.AppendRow(row);
        old += Bytes({row[0], 0, 0, row[LogCol::Maf], 0, (r >> 8) & 0xFF, r & 0xFF, 0});
    }
    log.SaveToFile(Path("long.log"));
    WriteAll(Path("old.log"), old);
    for (const char* name : {"long.log", "old.log"}) {
        SCOPED_TRACE(name);
        // One side is a std::string so that the text is compared and not the two pointers.
        const bool current = name == std::string("long.log");
        Log loaded(nullptr, nullptr, nullptr);
        loaded.LoadFromFile(Path(name));
        ASSERT_TRUE(messages.Shown.isEmpty());
        ASSERT_EQ(loaded.Rows(), rows);
        for (int c :
             {LogCol::Converter, LogCol::Maf, LogCol::RpmPeriod, LogCol::Corr, LogCol::O2Sm}) {
            std::vector<int32_t> expected = ColumnValues(log, c);
            if (!current && (c == LogCol::Corr || c == LogCol::O2Sm)) expected.assign(rows, 0);
            EXPECT_TRUE(ColumnValues(loaded, c) == expected) << kLogColumnTitles[c];
        }
    }
}

// What a ".log" file holds, read row after row as its layout says: the calibration pair, the
// form by its tag and version, whole rows only.
struct PlainReading {
    // Columns that are not in the file stay empty here, as they do in a loaded log.
    int32_t tpsMin = 0;
    int32_t tpsMax = 0;
    std::array<std::vector<int32_t>, kLogColumnCount> columns;
};

// Expects at least a whole header, as nothing checks the length before the first bytes are read.
// One loop over the rows keeps it simple enough to serve as the reference for the threaded load.
PlainReading ReadPlainly(const QByteArray& file) {
    const auto* b = reinterpret_cast<const uint8_t*>(file.constData());
    PlainReading out;
    out.tpsMin = b[0];
    out.tpsMax = b[1];
    // Compares six bytes: the five letters and the literal's closing zero, so byte 7 of the header
    // must be zero too.
    const bool current = std::memcmp(b + 2, "VoRkA", 6) == 0 && b[10] == 1;
    const qsizetype header = current ? 15 : 24;
    const qsizetype size = current ? 15 : 8;
    auto& col = out.columns;
    for (qsizetype at = header; at + size <= file.size(); at += size) {
        const uint8_t* row = b + at;
        col[LogCol::Converter].push_back(row[0]);
        col[LogCol::Marker].push_back(row[1]);
        col[LogCol::CorrectedTableOutput].push_back(row[2]);
        col[LogCol::Maf].push_back(row[3]);
        col[LogCol::Tps].push_back(row[4]);
        col[LogCol::RpmPeriod].push_back(row[5] * 256 + row[6]);
        col[LogCol::O2].push_back(row[7]);
        // The bytes are promoted to int before the minus, so 200 with a nonzero sign byte gives
        // -200 and not a wrapped byte.
        col[LogCol::Corr].push_back(!current ? 0 : row[9] ? -row[8] : row[8]);
        col[LogCol::Iat].push_back(current ? row[10] : 0);
        col[LogCol::Ect].push_back(current ? row[11] : 0);
        col[LogCol::O2Sm].push_back(current ? row[12] : 0);
        col[LogCol::LogCorr].push_back(!current ? 0 : row[14] ? -row[13] : row[13]);
    }
    return out;
}

// A file of random rows, a header of the given form and a partial row at the end.
QByteArray RandomLogFile(bool current, int rows, uint32_t seed) {
    // A fixed seed gives the same file on every run, so a failing row can be found again.
    std::mt19937 random(seed);
    const auto next = [&] { return static_cast<char>(random() & 0xFF); };
    QByteArray file = current ? CurrentHeader() : QByteArray(24, '\0');
    // In the current form only the calibration pair is random, as the tag and version must
    // survive; in the older form the whole header is.
    for (int k = 0; k < file.size(); ++k)
        if (!current || k < 2) file[k] = next();
    if (!current) file[2] = 'x';  // never the tag
    const int size = current ? 15 : 8;
    // Adds half a row after the whole ones: 7 bytes in the current form, 4 in the older.
    for (qsizetype n = qsizetype(rows) * size + size / 2; n > 0; --n) file.append(next());
    return file;
}

// Long files load in slices of rows on several threads; each form, loaded so, holds exactly
// what a plain reading of the file row after row finds.
TEST_F(LogFileFixture, ASlicedLoadHoldsWhatAPlainReadingFinds) {
    // 600000 rows make four full slices, 524288 rows, and a last one of 75712.
    const int rows = 600'000;  // several slices of 128 Ki rows, the last one partial
    for (const bool current : {true, false}) {
        SCOPED_TRACE(current ? "current form" : "older form");
        const QByteArray file = RandomLogFile(current, rows, current ? 7 : 8);
        WriteAll(Path("random.log"), file);
        const PlainReading plain = ReadPlainly(file);
        ASSERT_EQ(plain.columns[LogCol::Converter].size(), size_t{rows});

        log.LoadFromFile(Path("random.log"));
        ASSERT_TRUE(messages.Shown.isEmpty());
        EXPECT_EQ(log.HeaderTpsMin, plain.tpsMin);
        EXPECT_EQ(log.HeaderTpsMax, plain.tpsMax);
        for (int c = 0; c < kLogColumnCount; ++c) {
            SCOPED_TRACE(kLogColumnTitles[c]);
            const std::vector<int32_t> loaded = ColumnValues(log, c);
            // Must stop the test on unequal lengths: std::mismatch below is given no end for the
            // second range and would run past it.
            ASSERT_EQ(loaded.size(), plain.columns[c].size());
            const auto [at, _] =
                std::mismatch(loaded.begin(), loaded.end(), plain.columns[c].begin());
            EXPECT_TRUE(at == loaded.end()) << "first differing row " << (at - loaded.begin());
        }
    }
}

TEST_F(LogFileFixture, FilesShorterThanTheirHeaderLeaveTheLogAsItWas) {
    std::vector<std::pair<std::string, QByteArray>> files = {
        {"empty", QByteArray()},
        {"fourteen", CurrentHeader().left(14)},
        {"missing", QByteArray()},  // not created: cannot be opened
    };
    // Untagged files of these sizes would hold a 15-byte header but fall short of the 24 bytes
    // that the older form needs.
    for (int size = 15; size <= 23; ++size)
        files.push_back({"old" + std::to_string(size), QByteArray(size, '\x07')});
    // 20 bytes: the version byte 2 selects the older form, so the 15-byte header is not enough.
    files.push_back({"version2-short", CurrentHeader(1, 2, 2) + QByteArray(5, '\0')});
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const QString path = Path(QString::fromStdString(name));
        if (name != "missing") WriteAll(path, bytes);
        log.Clear();
        FillNumbered(130);
        // Set after Clear and unlike the files' first bytes, so a header taken over before the
        // length check would be noticed.
        log.HeaderTpsMin = 77;
        log.DataPresent = 1;
        messages.Shown.clear();
        log.LoadFromFile(path);
        // The path and the text are joined without a separator.
        EXPECT_EQ(messages.Shown, QStringList{path + "Log file load error"});
        EXPECT_EQ(log.Rows(), 130);
        EXPECT_EQ(log.HeaderTpsMin, 77);
        EXPECT_EQ(log.DataPresent, 1);
    }
}

TEST_F(LogFileFixture, ATaggedHeaderAloneLoadsAnEmptyLogAndWholeRowsOnly) {
    FillNumbered(10);
    WriteAll(Path("header.log"), CurrentHeader(12, 34));
    log.LoadFromFile(Path("header.log"));
    EXPECT_TRUE(messages.Shown.isEmpty());
    EXPECT_EQ(log.Rows(), 0);
    EXPECT_EQ(log.HeaderTpsMin, 12);
    EXPECT_EQ(log.HeaderTpsMax, 34);
    EXPECT_EQ(log.DataPresent, 0);
    ASSERT_EQ(log.ViewStack.size(), 1u);  // the chart steps still ran

    QByteArray file = CurrentHeader();
    for (int r = 0; r < 2; ++r) file += QByteArray(15, static_cast<char>(r + 1));
    // Seven bytes cannot make a third row and must not appear as a value 9.
    file += QByteArray(7, '\x09');
    WriteAll(Path("partial.log"), file);
    log.LoadFromFile(Path("partial.log"));
    EXPECT_EQ(ColumnValues(log, LogCol::Converter), (std::vector<int32_t>{1, 2}));
}

TEST_F(LogFileFixture, LoadShowsTheWholeLogWithOneViewOnTheStack) {
    FillNumbered(1000);
    log.SaveToFile(Path("view.log"));
    log.Clear();
    // Two leftover views: the load must replace them with its own single entry, not push onto
    // them.
    log.ViewStack = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    log.DataPresent = 0;
    log.LoadFromFile(Path("view.log"));
    EXPECT_EQ(log.ViewFirst, 0);
    // With rows 0 to 999 the view ends at 998, while the stack entry checked below ends at 999.
    // The step is an integer division, 999 / 430 = 2.
    EXPECT_EQ(log.ViewLast, 998);
    EXPECT_EQ(log.Decimation, 999 / 430);
    EXPECT_EQ(log.DataPresent, 1);  // drawn
    EXPECT_EQ(view.Draws, 1);
    ASSERT_EQ(log.ViewStack.size(), 1u);
    EXPECT_EQ(log.ViewStack[0].First, 0);
    EXPECT_EQ(log.ViewStack[0].Last, 999);
    EXPECT_EQ(log.ViewStack[0].LeftMin, -30);
    EXPECT_EQ(log.ViewStack[0].LeftMax, 300);
}

TEST_F(LogFileFixture, SuffixRuleCountsCaseAndLoadTakesThePathAsItIs) {
    FillNumbered(3);
    const std::pair<QString, QString> cases[] = {
        {"run", "run.log"}, {"run.log", "run.log"}, {"run.LOG", "run.LOG.log"}, {"log", "log.log"}};
    for (const auto& [given, written] : cases) {
        // Emptied for each case, so the listing holds just the file that this save wrote.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        log.SaveToFile(Path(given));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{written})
            << given.toStdString();
    }
    // Relies on the order of the cases: the last one left "log.log" behind. Its copy has no
    // suffix, and the load must find it without adding one.
    WriteAll(Path("plain"), ReadAll(Path("log.log")));
    log.Clear();
    log.LoadFromFile(Path("plain"));
    EXPECT_EQ(log.Rows(), 3);
}

// Saving no rows neither replaces an existing file, nor creates a new one, nor shows a message.
TEST_F(LogFileFixture, AnEmptyLogTouchesNoFile) {
    WriteAll(Path("keep.log"), "old content");
    log.SaveToFile(Path("keep.log"));
    log.SaveToFile(Path("new"));
    EXPECT_EQ(ReadAll(Path("keep.log")), "old content");
    EXPECT_FALSE(QFile::exists(Path("new.log")));
    EXPECT_TRUE(messages.Shown.isEmpty());
}

TEST_F(LogFileFixture, AFailedSaveKeepsTheOldFile) {
    WriteAll(Path("keep.log"), "old content");
    FillNumbered(20000);  // 300 kB
    // The disk fills up in the middle of the save.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the size limit raises SIGXFSZ, which ends the process by default. Ignored, it
    // lets the write fail with an error that the save can report.
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 65536 bytes against the 300015 the save needs. Only the soft limit is lowered, so the
    // process may raise it again afterwards.
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    log.SaveToFile(Path("keep.log"));
    // The limit covers the whole process, so it is put back before anything else writes. The
    // signal is restored after it, so the low limit is never in force with the default action.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(messages.Shown, QStringList{"Log file save error"});
    EXPECT_EQ(ReadAll(Path("keep.log")), "old content");
}

// Something of the name that cannot be replaced is reported as not deletable; a name where
// nothing can be created as a save error.
TEST_F(LogFileFixture, ANameThatCannotBeReplacedOrCreatedIsReported) {
    FillNumbered(3);
    QDir(dir.path()).mkdir("taken.log");
    // The file inside keeps the directory from being removed or replaced as an empty one could be.
    // The temporary QFile closes at the end of the statement.
    QFile(Path("taken.log/inside")).open(QIODevice::WriteOnly);
    log.SaveToFile(Path("taken"));
    EXPECT_EQ(messages.Shown, QStringList{"Can't delete file before saving"});
    EXPECT_TRUE(QFileInfo(Path("taken.log")).isDir());
    // No half-written file may stay beside the directory.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    messages.Shown.clear();
    // The parent directories do not exist, and the save must not create them but report the
    // failure.
    log.SaveToFile(Path("no/such/dir/run"));
    EXPECT_EQ(messages.Shown, QStringList{"Log file save error"});
}

TEST_F(LogFileFixture, ALoadWhileLoggingIsRefused) {
    FillNumbered(10);
    log.SaveToFile(Path("other.log"));
    log.Clear();
    FillNumbered(4);
    // Set only after the file has been saved and the log refilled; the four rows, against ten in
    // the file, show that nothing was loaded.
    log.Logging = 1;
    log.LoadFromFile(Path("other.log"));
    EXPECT_EQ(messages.Shown,
              QStringList{"Stop logging before loading a log file\nОстановите запись лога перед "
                          "загрузкой файла"});
    EXPECT_EQ(log.Rows(), 4);
}

TEST_F(LogFileFixture, AFileTooLargeToHoldIsRefusedWithTheLoadError) {
    // 24 GB of old-form rows, stored sparse: more rows than a log can index.
    const QString path = Path("huge");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 3,000,000,000 rows exceed the largest int32_t, 2,147,483,647. Extending the file writes no
    // data, so a file system with sparse files uses hardly any space. Its bytes read as zeros, so
    // there is no tag and the older form applies.
    ASSERT_TRUE(f.resize(24 + 8LL * 3'000'000'000LL));
    f.close();
    FillNumbered(5);
    log.LoadFromFile(path);
    EXPECT_EQ(messages.Shown, QStringList{path + "Log file load error"});
    EXPECT_EQ(log.Rows(), 5);
}

}  // namespace
