#pragma once
// The program's message boxes, behind an interface that the window fills with real boxes and
// tests replace with a recorder.
#include <QString>
#include <exception>
#include <functional>

class IMessages {
public:
    virtual ~IMessages() = default;
    // A plain modal message box with the text.
    virtual void ShowMessage(const QString& text) = 0;
    // The standard exception box: shows an exception's own message.
    virtual void ShowException(const QString& text) = 0;
};

// The application-wide message boxes; until one is installed, texts go to standard error.
IMessages& Messages();
// Installs a message sink (nullptr restores the default); returns the previous one.
IMessages* SetMessages(IMessages* messages);

// Shows an exception's own message in the standard exception box.
void ShowExceptionBox(const std::exception& e);
// Runs work; an exception it throws is shown in the standard exception box instead of going
// further (to the event loop, or past a step that must run anyway). Returns whether work
// completed.
bool RunGuarded(const std::function<void()>& work);
