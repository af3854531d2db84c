// The file actions: open and save tables (".tab", the working table and both tables of the
// compare page) and logs (".log"), and Save all. Each action runs its dialog; a confirmed path
// goes to the table's or the log's own load or save, which report their failures themselves.
#include <QAction>
#include <optional>

#include "log/Log_iat_ect_corr.h"
#include "tables/Table_iat_ect_corr.h"
#include "ui/DefaultFileName.h"
#include "ui/FileDialogs.h"
#include "ui/Unit1.h"

namespace {

constexpr int kTab1 = 1;
constexpr int kTab2 = 2;

// The name a dialog holds: the default name of a save, or the path last confirmed.
const char* const kDialogFileName = "DialogFileName";
const char* const kDialogTitle = "DialogTitle";

}  // namespace

void TForm1::ConnectFileHandlers() {
    const char* const open = "Открыть";
    const char* const save = "Сохранить";
    ConnectFileAction(TabFileOpen, open, &TForm1::TabFileOpenOpenDialogCanClose);
    ConnectFileAction(TabFileSave, save, &TForm1::TabFileSaveSaveDialogCanClose,
                      &TForm1::TabFileSaveBeforeExecute);
    ConnectFileAction(FileOpenCompare, open, &TForm1::FileOpenCompareOpenDialogCanClose);
    ConnectFileAction(FileOpenCompare2, "Tab2", &TForm1::FileOpenCompare2OpenDialogCanClose);
    ConnectFileAction(FileSaveAsCompare, save, &TForm1::FileSaveAsCompareSaveDialogCanClose);
    ConnectFileAction(FileSaveAsCompare2, "Tab2", &TForm1::FileSaveAsCompare2SaveDialogCanClose);
    ConnectFileAction(LogFileOpen, open, &TForm1::LogFileOpenOpenDialogCanClose);
    ConnectFileAction(LogFileSave, save, &TForm1::FileSaveAs1SaveDialogCanClose,
                      &TForm1::LogFileSaveBeforeExecute);
    connect(ActionSaveALL, &QAction::triggered, this,
            [this] { RunGuarded([this] { ActionSaveALLExecute(); }); });
}

// Each run of the action: its before-execute handler, the dialog, and on confirm the handler.
void TForm1::ConnectFileAction(QAction* action, const char* title, FileConfirm confirm,
                               void (TForm1::*before)()) {
    action->setProperty(kDialogTitle, QString::fromUtf8(title));
    connect(action, &QAction::triggered, this, [this, action, confirm, before] {
        RunGuarded([this, action, confirm, before] {
            if (before) (this->*before)();
            ExecuteFileAction(action, confirm);
        });
    });
}

// The dialog with the action's settings; a cancelled dialog does nothing.
void TForm1::ExecuteFileAction(QAction* action, FileConfirm confirm) {
    FileDialogOptions options;
    options.Title = action->property(kDialogTitle).toString();
    options.Filter = action->property("DialogFilter").toString();
    options.DefaultExt = action->property("DialogDefaultExt").toString();
    options.FileName = action->property(kDialogFileName).toString();
    const bool save = action->property("DialogKind").toString() == QStringLiteral("save");
    const std::optional<QString> path =
        save ? FileDialogs().SaveFile(this, options) : FileDialogs().OpenFile(this, options);
    if (!path) return;
    action->setProperty(kDialogFileName, *path);
    (this->*confirm)(*path);
}

// ---- confirmed dialogs ----

void TForm1::TabFileOpenOpenDialogCanClose(const QString& path) {
    MainTable->LoadTabFile(path, kTab1);
}

void TForm1::TabFileSaveSaveDialogCanClose(const QString& path) {
    MainTable->SaveTabFile(path, kTab1);
}

void TForm1::FileOpenCompareOpenDialogCanClose(const QString& path) {
    CompareTable->LoadTabFile(path, kTab1);
}

void TForm1::FileOpenCompare2OpenDialogCanClose(const QString& path) {
    CompareTable->LoadTabFile(path, kTab2);
}

void TForm1::FileSaveAsCompareSaveDialogCanClose(const QString& path) {
    CompareTable->SaveTabFile(path, kTab1);
}

void TForm1::FileSaveAsCompare2SaveDialogCanClose(const QString& path) {
    CompareTable->SaveTabFile(path, kTab2);
}

void TForm1::LogFileOpenOpenDialogCanClose(const QString& path) {
    MainLog->LoadFromFile(path);
}

void TForm1::FileSaveAs1SaveDialogCanClose(const QString& path) {
    MainLog->SaveToFile(path);
}

// ---- default names and Save all ----

void TForm1::TabFileSaveBeforeExecute() {
    TabFileSave->setProperty(kDialogFileName, DefaultFileName());
}

void TForm1::LogFileSaveBeforeExecute() {
    LogFileSave->setProperty(kDialogFileName, DefaultFileName());
}

// The log's dialog opens whatever became of the table's (each action guards itself).
void TForm1::ActionSaveALLExecute() {
    TabFileSave->trigger();
    LogFileSave->trigger();
}
