#pragma once
// The program's message boxes, behind an interface that the window fills with real boxes and
// tests replace with a recorder.
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

class IMessages {
public:
    virtual ~IMessages() = default;
    // A plain modal message box with the text.
    virtual void ShowMessage(const QString& text) = 0;
    // The standard exception box: shows an exception's own message.
    virtual void ShowException(const QString& text) = 0;
};

// A failure the user is told about once. The exceptions that report one failure share a flag:
// the first box that shows one of them sets it, and the later ones are not shown again.
class TellOnce {
public:
    TellOnce() = default;
    explicit TellOnce(std::shared_ptr<std::atomic<bool>> told) : told_(std::move(told)) {}
    virtual ~TellOnce() = default;
    // True for the first claim of this failure's report; it counts as told from then on.
    bool ClaimReport() const { return !told_ || !told_->exchange(true); }

private:
    std::shared_ptr<std::atomic<bool>> told_;
};

// Claims the report of e's failure for a box about to show it: false when a box has shown that
// failure already, true otherwise (always for an exception that carries no such flag).
bool ClaimFirstReport(const std::exception& e);

// The application-wide message boxes; until one is installed, texts go to standard error.
IMessages& Messages();
// Installs a message sink (nullptr restores the default); returns the previous one.
IMessages* SetMessages(IMessages* messages);

// Shows an exception's own message in the standard exception box, unless its failure was shown.
void ShowExceptionBox(const std::exception& e);
// Runs work; an exception it throws is shown in the standard exception box instead of going
// further (to the event loop, or past a step that must run anyway). Returns whether work
// completed.
bool RunGuarded(const std::function<void()>& work);
