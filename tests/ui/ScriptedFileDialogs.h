#pragma once
// File dialogs for the window's tests, installed while they live.
#include <deque>
#include <optional>
#include <vector>

#include "ui/FileDialogs.h"

// Each dialog takes the next scripted answer (a path, or nothing for Cancel; Cancel once the
// script is used up) and is recorded with its options.
class ScriptedFileDialogs : public IFileDialogs {
public:
    struct Shown {
        bool Save;
        FileDialogOptions Options;
    };
    ScriptedFileDialogs() : previous_(SetFileDialogs(this)) {}
    ~ScriptedFileDialogs() override { SetFileDialogs(previous_); }
    ScriptedFileDialogs(const ScriptedFileDialogs&) = delete;
    ScriptedFileDialogs& operator=(const ScriptedFileDialogs&) = delete;

    std::optional<QString> OpenFile(QWidget*, const FileDialogOptions& options) override {
        return Answer(false, options);
    }
    std::optional<QString> SaveFile(QWidget*, const FileDialogOptions& options) override {
        return Answer(true, options);
    }

    std::deque<std::optional<QString>> Answers;
    std::vector<Shown> Dialogs;

private:
    std::optional<QString> Answer(bool save, const FileDialogOptions& options) {
        Dialogs.push_back({save, options});
        if (Answers.empty()) return std::nullopt;
        std::optional<QString> answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    IFileDialogs* previous_;
};
