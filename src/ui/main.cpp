// vorka-configurator: the program's entry. Builds the main window, the progress window and the
// countdown window, and runs the event loop until the main window has closed, or until the system
// asks the program to stop; then the main window closes as the user would close it.
#include <QApplication>
#include <QGuiApplication>
#include <csignal>
#include <exception>

#include "common/Messages.h"
#include "common/Modifiers.h"
#include "ui/ApplicationName.h"
#include "ui/ProgramStyle.h"
#include "ui/QtMessages.h"
#include "ui/TerminationSignals.h"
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

int RunProgram(QApplication& app, const TerminationSignals& stop) {
    if (!ApplyProgramStyle(app)) Messages().ShowMessage(QString::fromLatin1(kStyleFailedText));
    TForm1 form;
    // Both go with the main window, after everything it owns.
    form.AttachProgressWindow(new TForm2(&form));
    new TCalibrationOverlayForm(&form);
    form.show();
    // A signal may have come while a box of the start-up waited: no loop is started then.
    const int result = stop.Received() ? 0 : app.exec();
    // Asked to stop: the close writes the program's files as a normal close does.
    if (stop.Received()) form.close();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    // A file that grows past the file-size limit (ulimit -f) then fails to write and its save is
    // told as on a full disk; by default the signal would end the program with its files unsaved.
    std::signal(SIGXFSZ, SIG_IGN);
    GuardedApplication app(argc, argv);
    NameApplication();
    QtMessages messages;
    SetMessages(&messages);
    ModifierState::Instance().SetKeyboardReader(KeyboardModifiers);
    TerminationSignals stop;
    int result = 1;
    RunGuarded([&] { result = RunProgram(app, stop); });
    ModifierState::Instance().SetKeyboardReader({});
    SetMessages(nullptr);
    return result;
}
