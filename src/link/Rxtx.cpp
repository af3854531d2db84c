/*
 * Wraps one serial port for the converter exchanges and turns their failures into message boxes. A
 * port choice arrives over the bus through Dispatch, or by a direct SetComPort call, and replaces
 * the open line; reads, writes and purges then go straight to the port object, whose exceptions
 * pass through to the caller. The caller hands what it caught to ReportPortError or
 * ReportLinkStatus, which share the port's failure report so that one failure is told once.
 * PortFree lets another thread wait for the telemetry read to end.
 */
#include "link/Rxtx.h"

#include <chrono>
#include <thread>

#include "common/FailureReport.h"
#include "common/Messages.h"
#include "link/Errors.h"

const char* const kComPortErrorText =
    "COM port doesn't open or used by other application \nCOM порт не выбран или используется  "
    "другим приложением";
const char* const kNoAnswerText =
    "Converter doesn't respond. Please check supply voltage,COM port cable, Bluetooth "
    "adapter.\n\nКонвертер не отвечает. Проверьте наличие питания, кабель COM порта, адаптер "
    "Bluetooth\n\n\n";
const char* const kVerificationErrorText = "Verification error.\n\nОшибка верификации.\n\n\n";

TRXTX::TRXTX(TVorkaBroadcaster* bus) : Bus(bus) {
    if (Bus) Bus->Subscribe(this);
    Opened = 0;
    ComPort = std::make_unique<SerialPort>();
    // Needs ComPort to exist already, since it sets the time-outs on it; no line is opened here.
    InitPort();
    PortFree = true;
}

TRXTX::~TRXTX() {
    if (Opened) ComPort->Close();
}

void TRXTX::InitPort() {
    // Raw 9600 8N1 without flow control is fixed by SerialPort; only the name and time-outs vary.
    PortName = "COM1";
    ComPort->SetReadTimeoutMs(1000);
    ComPort->SetWriteTimeoutMs(1000);
}

// A read or write computes its deadline when it starts, so a new value takes effect from the next
// one.
void TRXTX::SetTimeoutMs(int ms) {
    ComPort->SetReadTimeoutMs(ms);
    ComPort->SetWriteTimeoutMs(ms);
}

void TRXTX::SetComPort(const QString& port) {
    // Closing comes first because opening a port that is still open fails as busy; it also wakes a
    // read in progress.
    ComPort->Close();
    // Open throws on failure, so Opened then stays 0 while PortName already holds the new choice.
    Opened = 0;
    PortName = port;
    ComPort->Open(port.toStdString());
    Opened = 1;
}

void TRXTX::OnSetComPort(TMsgSetComPort msg) {
    SetComPort(msg.Port);
}

void TRXTX::Dispatch(const TMsgBase& msg) {
    switch (msg.Msg) {
        case MSG_SET_COM_PORT:
            OnSetComPort(static_cast<const TMsgSetComPort&>(msg));
            break;
        case MSG_LOG_STOP:
            break;
        default:
            TSubscriber::Dispatch(msg);
    }
}

int32_t TRXTX::Write(const void* buffer, int32_t count) {
    return ComPort->Write(buffer, count);
}

int32_t TRXTX::Read(void* buffer, int32_t count) {
    return ComPort->Read(buffer, count);
}

void TRXTX::ClearInOut() {
    ComPort->ClearInOut();
}

void TRXTX::ClearOut() {
    ComPort->ClearOutput();
}

void TRXTX::ClosePort() {
    ComPort->Close();
}

void TRXTX::CloseLink() {
    ClosePort();
    Opened = 0;
}

void TRXTX::CancelRead() {
    ComPort->CancelRead();
}

bool TRXTX::WaitForPortFree() {
    constexpr int kMarginMs = 500;
    constexpr auto kPoll = std::chrono::milliseconds(5);
    // With the usual 1000 ms read time-out the wait ends after about 1500 ms.
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(ComPort->ReadTimeoutMs() + kMarginMs);
    while (!PortFree.load()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

void TRXTX::DrainUntilQuiet(int quietMs, int limitMs) {
    const int timeoutMs = ComPort->ReadTimeoutMs();
    ComPort->SetReadTimeoutMs(quietMs);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    try {
        uint8_t bytes[64];
        // A read that brings no byte within quietMs ends the loop; the limit is checked between
        // reads, for a line that keeps sending.
        while (ComPort->Read(bytes, sizeof bytes) > 0 && std::chrono::steady_clock::now() < end) {
        }
    } catch (...) {
        // A line that fails here is reported by the next exchange that needs it.
    }
    // Reached after a failed read too, so the short time-out never outlasts the drain.
    ComPort->SetReadTimeoutMs(timeoutMs);
}

void TRXTX::ReportPortError(const std::exception& e) {
    if (!dynamic_cast<const EComPort*>(&e)) {
        ShowExceptionBox(e);
        return;
    }
    // The port's own words follow: which port failed, and what to do.
    if (FailureReport::Of(e).Claim())
        Messages().ShowMessage(QString::fromUtf8(kComPortErrorText) + "\n\n" +
                               QString::fromStdString(e.what()));
}

void TRXTX::ReportLinkStatus(const QString& status, std::pair<int, int> receivedExpected) {
    // An empty status yields the null character, which matches neither letter.
    const QChar first = status.isEmpty() ? QChar() : status.front();
    if (first == 'E') {
        // Told before the box shows: what the box's wait lets run meets a failure already told.
        if (ComPort->Report().Claim()) {
            Messages().ShowMessage(QString::fromUtf8(kNoAnswerText) +
                                   QString::number(receivedExpected.first) + " of/из " +
                                   QString::number(receivedExpected.second) + " Recieved/Получено");
        }
        // Closes even when the box was skipped; Opened keeps its value.
        ComPort->Close();
    }
    if (first == 'V') Messages().ShowMessage(QString::fromUtf8(kVerificationErrorText));
}
