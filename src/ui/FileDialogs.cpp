/*
 * Shows Qt's open and save dialogs through one shared routine and keeps the pointer that decides
 * which implementation FileDialogs returns. That pointer is never null, so a reference can be
 * given out. Installed replacements are not owned here and must outlive their use.
 */
#include "ui/FileDialogs.h"

#include <QFileDialog>
#include <QStringList>

namespace {

QtFileDialogs onScreen;
IFileDialogs* current = &onScreen;

std::optional<QString> RunDialog(QWidget* parent, const FileDialogOptions& options,
                                 QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, options.Title);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setNameFilter(QtNameFilters(options.Filter));
    QString suffix = options.DefaultExt;
    if (suffix.startsWith('.')) suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    if (!options.FileName.isEmpty()) dialog.selectFile(options.FileName);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    // An accepted dialog without a file name counts as cancelled.
    if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
    return files.front();
}

}  // namespace

std::optional<QString> QtFileDialogs::OpenFile(QWidget* parent, const FileDialogOptions& options) {
    return RunDialog(parent, options, QFileDialog::AcceptOpen);
}

std::optional<QString> QtFileDialogs::SaveFile(QWidget* parent, const FileDialogOptions& options) {
    return RunDialog(parent, options, QFileDialog::AcceptSave);
}

IFileDialogs& FileDialogs() {
    return *current;
}

IFileDialogs* SetFileDialogs(IFileDialogs* dialogs) {
    IFileDialogs* previous = current;
    current = dialogs ? dialogs : &onScreen;
    // With nullptr standing for the default, a caller can pass the result back later to restore
    // the earlier state.
    return previous == &onScreen ? nullptr : previous;
}

QString QtNameFilters(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList filters;
    // Parts are taken in twos: "Logs|*.log;*.txt" becomes "Logs (*.log *.txt)". A last description
    // without patterns is dropped, and an empty filter gives an empty string.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        filters.append(parts[i] + " (" + patterns + ")");
    }
    return filters.join(";;");
}
