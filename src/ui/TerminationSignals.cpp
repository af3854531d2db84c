#include "ui/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>

#include "common/Messages.h"

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};

volatile std::sig_atomic_t writeEnd = -1;

// Async-signal-safe: one byte to the pipe; a full pipe already says the same.
void OnSignalCaught(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(writeEnd, &byte, 1);
    errno = savedErrno;
}

void SetHandler(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals) sigaction(s, &action, nullptr);
}

// Rejects the modal dialogs one after the other, the innermost first.
void RejectModalDialogs() {
    for (int guard = 0; guard < 32; ++guard) {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        dialog->reject();
        if (dialog->isVisible()) dialog->hide();  // a dialog that refuses to be rejected
    }
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;  // the signals keep their defaults
    writeEnd = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { OnSignal(); });
    SetHandler(OnSignalCaught);
}

TerminationSignals::~TerminationSignals() {
    if (pipe_[0] < 0) return;
    SetHandler(SIG_DFL);
    writeEnd = -1;
    delete notifier_;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void TerminationSignals::OnSignal() {
    char bytes[64];
    while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    if (received_) return;
    received_ = true;
    SetMessages(nullptr);
    RejectModalDialogs();
    // Ends the main loop and every loop of a modal dialog or box still on the way.
    QCoreApplication::exit(0);
}
