#pragma once
// The file dialogs of the program's file actions, behind an interface that tests replace.
#include <QString>
#include <optional>

class QWidget;

// What one dialog shows. Filter takes the form "Description|*.ext" (pairs may repeat, patterns
// within a pair separated by ';'); DefaultExt is added to a typed name without extension ("log"
// or ".tab"); FileName is the name the dialog starts with.
struct FileDialogOptions {
    QString Title;
    QString Filter;
    QString DefaultExt;
    QString FileName;
};

class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    // The full path the user accepted, or nothing when the dialog was cancelled.
    virtual std::optional<QString> OpenFile(QWidget* parent, const FileDialogOptions& options) = 0;
    virtual std::optional<QString> SaveFile(QWidget* parent, const FileDialogOptions& options) = 0;
};

// The dialogs on screen.
class QtFileDialogs : public IFileDialogs {
public:
    std::optional<QString> OpenFile(QWidget* parent, const FileDialogOptions& options) override;
    std::optional<QString> SaveFile(QWidget* parent, const FileDialogOptions& options) override;
};

// The application-wide dialogs: QtFileDialogs until another is installed.
IFileDialogs& FileDialogs();
// Installs dialogs (nullptr restores the on-screen ones); returns the previous ones (nullptr for
// the on-screen default).
IFileDialogs* SetFileDialogs(IFileDialogs* dialogs);

// "Log Files|*.log" as a Qt name filter: "Log Files (*.log)"; several pairs joined by ";;".
QString QtNameFilters(const QString& filter);
