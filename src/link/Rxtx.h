#pragma once
// The one serial connection to the converter: plain byte operations, the port choice through the
// bus, the flags shared with the telemetry thread and the user reports of failed exchanges.
#include <QString>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

#include "link/SerialPort.h"
#include "link/Vorkabroadcaster.h"

class TRXTX : public TSubscriber {
public:
    explicit TRXTX(TVorkaBroadcaster* bus);
    ~TRXTX() override;

    void InitPort();
    void SetComPort(const QString& port);
    void OnSetComPort(TMsgSetComPort msg);
    void Dispatch(const TMsgBase& msg) override;

    int32_t Write(const void* buffer, int32_t count);
    int32_t Read(void* buffer, int32_t count);
    void ClearInOut();
    void ClearOut();
    // Closes the port; Opened keeps its value, so the next exchange meets the closed port until a
    // port choice opens it again (the reconnect button).
    void ClosePort();
    // Closes the port for good, as freeing the link would: Opened becomes 0 (the window's close).
    void CloseLink();
    // Ends a read in progress at once, with the bytes it has (the telemetry thread's stop).
    void CancelRead();
    // Waits for the telemetry thread's read to end: at most one read time-out and a margin.
    // Returns whether PortFree came true.
    bool WaitForPortFree();
    // Drops what still arrives until the line stays quiet for quietMs, at most limitMs in all:
    // frames already on their way when the converter was told to stop streaming.
    void DrainUntilQuiet(int quietMs, int limitMs);

    // Shows the message for an exception caught around a converter exchange, unless a box of the
    // same action has shown that failure already.
    void ReportPortError(const std::exception& e);
    // Shows the message for a status string thrown by an exchange; "E..." also closes the port,
    // and shows nothing when a box of the same action has shown a failure of the port already.
    void ReportLinkStatus(const QString& status, std::pair<int, int> receivedExpected);

    // Shortens the 1000 ms read and write time-outs (tests).
    void SetTimeoutMs(int ms);

    TVorkaBroadcaster* Bus;
    std::atomic<bool> PortFree{true};
    std::unique_ptr<SerialPort> ComPort;
    int32_t Opened = 0;
    QString PortName;
};

extern const char* const kComPortErrorText;
extern const char* const kNoAnswerText;
extern const char* const kVerificationErrorText;
