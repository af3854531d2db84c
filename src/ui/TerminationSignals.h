#pragma once
// SIGTERM, SIGHUP and SIGINT (logout, shutdown, a closed terminal) end the program as a normal
// close does. The handler only writes a byte to a pipe; the event loop reads it and does the rest.
#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject {
public:
    // Installs the handlers; needs the application object.
    explicit TerminationSignals(QObject* parent = nullptr);
    // Puts the default handlers back.
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether one of the signals came. From then on boxes go to standard error (nobody may be
    // there to answer them), every modal dialog is rejected and every event loop ends, so that
    // the caller closes the main window and returns.
    bool Received() const { return received_; }

private:
    void OnSignal();

    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    bool received_ = false;
};
