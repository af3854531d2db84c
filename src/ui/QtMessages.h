#pragma once
// The program's message boxes on screen: IMessages over QMessageBox, installed at start-up.
#include "common/Messages.h"

class QtMessages : public IMessages {
public:
    // A plain modal box with the application's title and an OK button.
    void ShowMessage(const QString& text) override;
    // The exception box: the exception's own message with an error icon.
    void ShowException(const QString& text) override;
};
