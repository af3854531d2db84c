#pragma once
// The program's message boxes, behind an interface that the window fills with real boxes and
// tests replace with a recorder.
#include <QString>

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
