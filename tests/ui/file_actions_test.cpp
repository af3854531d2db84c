// The main window's file actions with scripted file dialogs: what each dialog is shown, ".tab"
// and ".log" round trips through the window's tables and log, Save all, cancelled dialogs, and the
// default file name.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "GuiSupport.h"
#include "ScriptedFileDialogs.h"
#include "TestSupport.h"
#include "WindowFixture.h"
#include "log/Log_iat_ect_corr.h"
#include "tables/Table_iat_ect_corr.h"
#include "ui/DefaultFileName.h"
#include "ui/Unit1.h"

namespace {

class FileActionsFixture : public WindowFixture {
protected:
    // The form must exist before its sound handler can be replaced by one that does nothing.
    // Messages are cleared last, so the tests see only what their own file actions report.
    void SetUp() override {
        WindowFixture::SetUp();
        Build();
        form->PlaySound = [](const QString&) {};
        messages.Shown.clear();
        messages.Exceptions.clear();
    }

    QString Path(const QString& name) const { return dir.filePath(name); }
    // Runs an action whose dialog answers with answer.
    void Run(QAction* action, std::optional<QString> answer) {
        // The answer has to be queued before the trigger, because the dialog opens and takes it
        // while trigger is still running. An empty optional stands for a cancelled dialog.
        dialogs.Answers.push_back(std::move(answer));
        action->trigger();
    }
    // A table block with codes, two parameters and the correction cells set by a seed.
    static void FillBlock(std::vector<int>& block, int seed) {
        // The mask keeps each code within 0 to 255: with seed 9, code 40 gives 280 + 9 = 289,
        // which wraps to 33. Different seeds give different blocks, so a mixed-up load is noticed.
        for (int i = 0; i < kCodes; ++i) block[i] = (i * 7 + seed) & 0xFF;
        block[kMafTime] = 20 + seed;  // two parameters the edits keep as they are
        block[kTreshold] = 30 + seed;
        // Gives signed cells from -30 to 30: a sum of 60 yields 30 and a sum of 61 starts again at
        // -30. Negative values therefore take part in the round trips too.
        for (int i = kIatAt; i < kTableSize; ++i) block[i] = (i + seed) % 61 - 30;
    }
    QStringList FilesInDir() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }
    // Each column follows its own pattern, so swapped columns would show. The byte columns wrap,
    // for example row 86 gives 258 and is stored as 2, while the rpm period goes beyond a byte.
    void AppendLogRows(int count) {
        for (int r = 0; r < count; ++r) {
            LogRow row{};
            row[LogCol::Converter] = (r * 3) & 0xFF;
            row[LogCol::Maf] = (r * 5 + 1) & 0xFF;
            row[LogCol::Tps] = r & 0xFF;
            row[LogCol::RpmPeriod] = 1000 + r;
            row[LogCol::O2] = (r * 11) & 0xFF;
            form->MainLog->AppendRow(row);
        }
    }
    // Returns a copy, so values collected before the log is cleared can still be compared after it
    // is loaded again.
    std::vector<int32_t> LogColumn(int column) const {
        std::vector<int32_t> values;
        const auto& c = form->MainLog->Columns[column];
        for (int32_t i = 0; i < c.size(); ++i) values.push_back(c[i]);
        return values;
    }

    ScriptedFileDialogs dialogs;
    std::unique_ptr<TForm1>& form = window;  // the window by the name these tests use
};

// What every dialog is shown: kind, caption, filter, default extension.
TEST_F(FileActionsFixture, EachActionShowsItsDialog) {
    struct Case {
        // A pointer to member lets the static table name an action before it is looked up on the
        // window this test has built.
        QAction* TForm1::*action;
        bool save;
        const char* title;
        const char* filter;
        const char* ext;
    };
    // The texts are compared exactly, including the differing capitals in the filters, the Tab2
    // caption of the second compare table, and the log extension, which is empty for opening and
    // has no dot for saving.
    const Case cases[] = {
        {&TForm1::TabFileOpen, false, "Открыть", "Tab files|*.tab", ".tab"},
        {&TForm1::TabFileSave, true, "Сохранить", "Tab Files|*.tab", ".tab"},
        {&TForm1::FileOpenCompare, false, "Открыть", "Tab files|*.tab", ".tab"},
        {&TForm1::FileOpenCompare2, false, "Tab2", "Tab File|*.tab", ".tab"},
        {&TForm1::FileSaveAsCompare, true, "Сохранить", "Tab Files|*.tab", ".tab"},
        {&TForm1::FileSaveAsCompare2, true, "Tab2", "Tab File|*.tab", ".tab"},
        {&TForm1::LogFileOpen, false, "Открыть", "Log Files|*.log", ""},
        {&TForm1::LogFileSave, true, "Сохранить", "Log Files|*.log", "log"},
    };
    for (const Case& c : cases) {
        // Drops the previous action's record, so the single entry checked below belongs to this
        // one.
        dialogs.Dialogs.clear();
        // Cancelling keeps the cases apart: no file is written or loaded between them.
        Run(form.get()->*c.action, std::nullopt);
        const QString name = (form.get()->*c.action)->objectName();
        // Guards the indexing below; an action that opened no dialog would leave the list empty.
        ASSERT_EQ(dialogs.Dialogs.size(), 1u) << name.toStdString();
        const ScriptedFileDialogs::Shown& shown = dialogs.Dialogs[0];
        EXPECT_EQ(shown.Save, c.save) << name.toStdString();
        EXPECT_EQ(shown.Options.Title, QString::fromUtf8(c.title)) << name.toStdString();
        EXPECT_EQ(shown.Options.Filter, c.filter) << name.toStdString();
        EXPECT_EQ(shown.Options.DefaultExt, c.ext) << name.toStdString();
        // Saves of the working table and the log start with the default name.
        const bool defaultName =
            c.action == &TForm1::TabFileSave || c.action == &TForm1::LogFileSave;
        // Works both ways: default names start with D, and for the other six actions the proposed
        // name must not.
        EXPECT_EQ(shown.Options.FileName.startsWith('D'), defaultName) << name.toStdString();
    }
}

// A cancelled dialog writes nothing, loads nothing and says nothing.
TEST_F(FileActionsFixture, CancelledDialogsChangeNothing) {
    // Three different seeds, so content that ended up in the wrong block would be seen as a
    // change.
    FillBlock(form->MainTable->Tab1, 3);
    FillBlock(form->CompareTable->Tab1, 4);
    FillBlock(form->CompareTable->Tab2, 5);
    AppendLogRows(50);
    const std::vector<int> main = form->MainTable->Tab1;
    const std::vector<int> compare1 = form->CompareTable->Tab1;
    const std::vector<int> compare2 = form->CompareTable->Tab2;
    const QStringList filesBefore = FilesInDir();
    for (QAction* action :
         {form->TabFileOpen, form->TabFileSave, form->FileOpenCompare, form->FileOpenCompare2,
          form->FileSaveAsCompare, form->FileSaveAsCompare2, form->LogFileOpen, form->LogFileSave,
          form->ActionSaveALL}) {
        // Save all opens a second dialog for which no answer was queued; that one must count as
        // cancelled too, as the unchanged file list below confirms.
        Run(action, std::nullopt);
    }
    // Eight actions open one dialog each and Save all opens two, which makes 8 + 2 = 10.
    EXPECT_EQ(dialogs.Dialogs.size(), 10u);  // Save all opens two
    EXPECT_EQ(FilesInDir(), filesBefore);
    EXPECT_EQ(form->MainTable->Tab1, main);
    EXPECT_EQ(form->CompareTable->Tab1, compare1);
    EXPECT_EQ(form->CompareTable->Tab2, compare2);
    EXPECT_EQ(form->MainLog->Rows(), 50);
    EXPECT_TRUE(messages.Shown.isEmpty());
    EXPECT_TRUE(messages.Exceptions.isEmpty());
}

TEST_F(FileActionsFixture, WorkingTableRoundTrip) {
    FillBlock(form->MainTable->Tab1, 9);
    // FillBlock writes straight into the block, past the parameter edits, so they are brought up
    // to date here. The copy is taken afterwards and includes anything this call may change.
    form->MainTable->ShowParams(1);
    const std::vector<int> saved = form->MainTable->Tab1;
    Run(form->TabFileSave, Path("working"));  // the extension is added
    ASSERT_TRUE(QFileInfo::exists(Path("working.tab")));
    // The file holds exactly one byte for each table cell, with no header.
    EXPECT_EQ(QFileInfo(Path("working.tab")).size(), kTableSize);

    // Replaces the content with another seed, so the comparison can pass only if the load really
    // brings the saved block back.
    FillBlock(form->MainTable->Tab1, 1);
    Run(form->TabFileOpen, Path("working.tab"));
    EXPECT_EQ(form->MainTable->Tab1, saved);
    // The open dialog starts from the file last confirmed.
    Run(form->TabFileOpen, std::nullopt);
    EXPECT_EQ(dialogs.Dialogs.back().Options.FileName, Path("working.tab"));
    EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
}

// The compare page's second table saved, then opened into its first: only that block changes.
TEST_F(FileActionsFixture, CompareBlocksLoadAndSaveSeparately) {
    FillBlock(form->CompareTable->Tab1, 2);
    FillBlock(form->CompareTable->Tab2, 8);
    form->CompareTable->ShowParams(1);
    form->CompareTable->ShowParams(2);
    const std::vector<int> first = form->CompareTable->Tab1;
    const std::vector<int> second = form->CompareTable->Tab2;
    // The working table is kept for comparison as well, since loading on the compare page must not
    // reach it.
    const std::vector<int> main = form->MainTable->Tab1;
    Run(form->FileSaveAsCompare, Path("first.tab"));
    Run(form->FileSaveAsCompare2, Path("second.tab"));

    // The files are loaded crosswise. After this step both blocks hold the first table, so it
    // cannot yet tell which block was written; the next load does, leaving the two blocks swapped.
    Run(form->FileOpenCompare2, Path("first.tab"));
    EXPECT_EQ(form->CompareTable->Tab2, first);
    EXPECT_EQ(form->CompareTable->Tab1, first);  // untouched, and the same content
    Run(form->FileOpenCompare, Path("second.tab"));
    EXPECT_EQ(form->CompareTable->Tab1, second);
    EXPECT_EQ(form->CompareTable->Tab2, first);
    EXPECT_EQ(form->MainTable->Tab1, main);
    EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
}

TEST_F(FileActionsFixture, LogRoundTrip) {
    // More rows than a byte can count, so the throttle column wraps (row 256 stores 0) and a row
    // count cut to 8 bits would be noticed.
    AppendLogRows(300);
    // Exactly the columns AppendLogRows fills; the others carry no test data worth comparing.
    const std::vector<int> columns = {LogCol::Converter, LogCol::Maf, LogCol::Tps,
                                      LogCol::RpmPeriod, LogCol::O2};
    std::vector<std::vector<int32_t>> saved;
    for (int c : columns) saved.push_back(LogColumn(c));
    Run(form->LogFileSave, Path("drive"));
    ASSERT_TRUE(QFileInfo::exists(Path("drive.log")));

    form->MainLog->Clear();
    // Three leftover rows show that loading replaces the log: appending would give 303 rows
    // instead of 300.
    AppendLogRows(3);
    Run(form->LogFileOpen, Path("drive.log"));
    ASSERT_EQ(form->MainLog->Rows(), 300);
    for (size_t k = 0; k < columns.size(); ++k)
        EXPECT_EQ(LogColumn(columns[k]), saved[k]) << kLogColumnTitles[columns[k]];
    EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
}

// The loads report a file they cannot read themselves; the window adds nothing.
TEST_F(FileActionsFixture, UnreadableFilesAreReportedByTheLoads) {
    FillBlock(form->MainTable->Tab1, 6);
    const std::vector<int> table = form->MainTable->Tab1;
    AppendLogRows(20);
    Run(form->TabFileOpen, Path("missing.tab"));
    Run(form->LogFileOpen, Path("missing.log"));
    // The text follows the path with no space between. Comparing the whole list checks the order,
    // table before log, and that nothing else was shown.
    EXPECT_EQ(messages.Shown, (QStringList{Path("missing.tab") + "Tab file load error",
                                           Path("missing.log") + "Log file load error"}));
    // A failed load must leave the earlier content as it was, not cleared or half filled.
    EXPECT_EQ(form->MainTable->Tab1, table);
    EXPECT_EQ(form->MainLog->Rows(), 20);
}

TEST_F(FileActionsFixture, SaveAllSavesTableThenLog) {
    FillBlock(form->MainTable->Tab1, 7);
    form->MainTable->ShowParams(1);
    AppendLogRows(40);
    // Run queues just one answer, so both are set here directly. The same base name serves twice
    // because each save adds its own extension.
    dialogs.Answers = {Path("all"), Path("all")};
    form->ActionSaveALL->trigger();
    // Stops before the indexing below if a dialog is missing. The filters then show the order:
    // table first, log second.
    ASSERT_EQ(dialogs.Dialogs.size(), 2u);
    EXPECT_EQ(dialogs.Dialogs[0].Options.Filter, "Tab Files|*.tab");
    EXPECT_EQ(dialogs.Dialogs[1].Options.Filter, "Log Files|*.log");
    for (const auto& shown : dialogs.Dialogs) {
        EXPECT_TRUE(shown.Save);
        EXPECT_TRUE(shown.Options.FileName.startsWith('D'));
    }
    EXPECT_TRUE(QFileInfo::exists(Path("all.tab")));
    EXPECT_TRUE(QFileInfo::exists(Path("all.log")));
}

TEST_F(FileActionsFixture, SaveAllWithTheTableCancelledStillSavesTheLog) {
    AppendLogRows(40);
    // Answers are taken in order, so the empty one cancels the table and the name goes to the log.
    dialogs.Answers = {std::nullopt, Path("only")};
    form->ActionSaveALL->trigger();
    // If Save all gave up after the first cancel, only one dialog would be recorded here.
    ASSERT_EQ(dialogs.Dialogs.size(), 2u);
    EXPECT_EQ(dialogs.Dialogs[1].Options.Filter, "Log Files|*.log");
    EXPECT_FALSE(QFileInfo::exists(Path("only.tab")));
    EXPECT_TRUE(QFileInfo::exists(Path("only.log")));
}

// ---- default file name ----

TEST(DefaultFileNameTest, DateAndTimeWithoutSeparators) {
    // Day 14 cannot be mistaken for a month, so a swapped date order would show in the expected
    // names.
    const QDateTime afternoon(QDate(2026, 12, 14), QTime(15, 45, 37));
    const QDateTime midnight(QDate(2026, 12, 14), QTime(0, 0));
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    EXPECT_EQ(DefaultFileName(afternoon, russian), "D14_12_2026_T15_45_37");
    // At exactly midnight the time part is left out altogether; one second later, as the next
    // check shows, it is back with all its digits.
    EXPECT_EQ(DefaultFileName(midnight, russian), "D14_12_2026");
    EXPECT_EQ(DefaultFileName(QDateTime(QDate(2026, 12, 14), QTime(0, 0, 1)), russian),
              "D14_12_2026_T00_00_01");
    // Date order and separators differ between locales, so only the common shape is checked here:
    // the leading D, the _T before the time and no separator characters. The default-constructed
    // locale brings in whatever the test machine uses.
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German),
          QLocale(QLocale::Japanese), QLocale::c(), QLocale(), russian}) {
        const QString name = DefaultFileName(afternoon, locale);
        EXPECT_TRUE(name.startsWith('D')) << name.toStdString();
        EXPECT_TRUE(name.contains("_T")) << name.toStdString();
        // Colons and slashes are not allowed in Windows file names, and a dot could be taken for
        // the start of an extension. The space check also covers locales that put one before an AM
        // or PM mark.
        for (QChar c : name)
            EXPECT_FALSE(c == ':' || c == '.' || c == '/' || c.isSpace()) << name.toStdString();
        // No time zone in the name.
        EXPECT_FALSE(name.contains("UTC") || name.contains("GMT")) << name.toStdString();
    }
}

}  // namespace
