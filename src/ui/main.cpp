// vorka-configurator: the program's entry. Builds the main window, the progress window and the
// countdown window, and runs the event loop until the main window has closed.
#include <QApplication>
#include <QGuiApplication>
#include <exception>

#include "common/Messages.h"
#include "common/Modifiers.h"
#include "ui/ProgramStyle.h"
#include "ui/QtMessages.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

namespace {

const char* const kStyleFailedText =
    "The program's window style could not be applied; the default look is used.";

// The last guard of the event loop: an exception that a handler let through is shown, never
// carried further into the toolkit.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        bool handled = false;
        RunGuarded([&] { handled = QApplication::notify(receiver, event); });
        return handled;
    }
};

// The real keyboard's Shift, Ctrl and Alt as the application-wide modifier state reads them.
ModifierKeys KeyboardModifiers() {
    return ModifierKeysOf(QGuiApplication::queryKeyboardModifiers());
}

int RunProgram(QApplication& app) {
    if (!ApplyProgramStyle(app)) Messages().ShowMessage(QString::fromLatin1(kStyleFailedText));
    TForm1 form;
    // Both go with the main window, after everything it owns.
    form.AttachProgressWindow(new TForm2(&form));
    new TCalibrationOverlayForm(&form);
    form.show();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VorkaConfigurator"));
    QApplication::setApplicationDisplayName(QStringLiteral("VorkaConfigurator"));
    QtMessages messages;
    SetMessages(&messages);
    ModifierState::Instance().SetKeyboardReader(KeyboardModifiers);
    int result = 1;
    RunGuarded([&] { result = RunProgram(app); });
    ModifierState::Instance().SetKeyboardReader({});
    SetMessages(nullptr);
    return result;
}
