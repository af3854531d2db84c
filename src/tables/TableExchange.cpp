// Exchange of the table with the converter: the identity query ("sv"), the table read ("sr"), the
// EEPROM write with echo and read-back ("sw") and the RAM upload ("t"). All run synchronously on
// the user-interface thread; every wait is bounded by the link's read time-out.
#include <QByteArray>
#include <QLocale>
#include <QString>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>

#include "common/Messages.h"
#include "common/Numbers.h"
#include "link/Errors.h"
#include "tables/Table_iat_ect_corr.h"

namespace {

const char* const kErrorConnect = "ErrorConnect";
const char* const kErrorConnectReadBack = "ErrorConnect=";
const char* const kVerificationError = "VerificationError";

const char* const kWaitForLoggerText =
    "Waiting  for a dataloger's stop.\nPlease try again.\n\nЖдем остановки даталогера\nПожалуйста "
    "попробуйте еще раз";
const char* const kRamCaption = "Запись ОЗУ/ Writing RAM";
const char* const kEepromCaption = "Запись ПЗУ/ Writing EEPROM";

constexpr int kNoDeviceCode = 0xFFFF;
constexpr int kIdentityMaxBytes = 32;    // a longer reply comes from something that never pauses
constexpr int kProgressMaxBytes = 4096;  // the converter sends about one progress byte per entry
constexpr int kLastEntry = kTableSize - 1;
constexpr int kEepromDoneFrom = 389;  // from this bar position on, a progress byte 0 ends the phase
constexpr int kHideAttempts = 256;

// ---- link primitives ----

// Writes all bytes; a write that returns fewer is a failure of the port.
void WriteAll(TRXTX& link, const void* data, int count) {
    if (link.Write(data, count) < count) throw EComPort("Short write");
}

void SendCommand(TRXTX& link, const char* command) {
    WriteAll(link, command, static_cast<int>(std::strlen(command)));
}

void PurgeBoth(TRXTX& link) {
    link.ClearInOut();
    link.ClearOut();
}

// False when no byte arrived within the read time-out.
bool ReadByte(TRXTX& link, uint8_t& byte) {
    return link.Read(&byte, 1) == 1;
}

// Sends "sr" and returns the bytes of the reply that arrived, 392 or fewer.
QByteArray RequestBlock(TRXTX& link) {
    SendCommand(link, "sr");
    QByteArray bytes(kTableSize, '\0');
    const int got = link.Read(bytes.data(), kTableSize);
    bytes.truncate(got < 0 ? 0 : got);
    return bytes;
}

// Hands a failed exchange to the link's reporters: a status string with the count received of a
// 392-byte reply, any other exception as a port error.
void ReportFailure(TRXTX& link, const std::exception_ptr& failure, int received) {
    try {
        std::rethrow_exception(failure);
    } catch (const ELinkStatus& status) {
        link.ReportLinkStatus(status.Status, {received, kTableSize});
    } catch (const std::exception& e) {
        link.ReportPortError(e);
    } catch (...) {
        Messages().ShowException("Unknown error");
    }
}

// ---- identity ----

QString TenthsText(int tenths) {
    return FormatGeneral(tenths * 0.1L);
}

QString MegahertzText(int kilohertz) {
    return FormatGeneral(RoundHalfEvenTo(kilohertz / 1000.0L, 3)) + "MHz";
}

// The reply to "sv" up to the first silence. No reply, or one that goes on past 32 bytes (a
// device that streams), fails as a missing reply.
QByteArray ReadIdentityReply(TRXTX& link) {
    link.ClearInOut();
    SendCommand(link, "sv");
    QByteArray reply;
    uint8_t byte = 0;
    while (ReadByte(link, byte)) {
        if (reply.size() == kIdentityMaxBytes) throw ELinkStatus(kErrorConnect);
        reply.append(static_cast<char>(byte));
    }
    if (reply.isEmpty()) throw ELinkStatus(kErrorConnect);
    return reply;
}

// The older one-byte reply: the firmware version in tenths, nothing else.
void ParseOneByteIdentity(uint8_t firmware, TDeviceInfo& info) {
    info.DeviceCode = kNoDeviceCode;
    info.FwVersionText = TenthsText(firmware);
    info.FwVersion = 0;
    info.HwVersion = 0;
    info.HwVersionText.clear();
    info.FOscText.clear();
    info.FOscKhz = 0;
}

// The record form: code, optional firmware and hardware fields, oscillator. Fields are stored as
// they are read, so a reply that ends early keeps those read before it failed.
void ParseIdentityRecord(const QByteArray& reply, TDeviceInfo& info) {
    auto at = [&reply](int p) -> int {
        if (p >= reply.size()) throw ELinkStatus(kErrorConnect);
        return static_cast<uint8_t>(reply[p]);
    };
    info.DeviceCode = at(0) * 256 + at(1);
    int p = 2;
    if (at(p) == 1) {
        info.FwVersion = at(p + 1);
        info.FwVersionText = TenthsText(info.FwVersion);
        p += 2;
    }
    if (at(p) == 1) {
        info.HwVersion = at(p + 1);
        info.HwVersionText = FormatGeneral(info.HwVersion);
        p += 2;
    }
    info.FOscKhz = at(p) * 256 + at(p + 1);
    info.FOscText = MegahertzText(info.FOscKhz);
}

TDeviceInfo ClosedPortIdentity() {
    TDeviceInfo info;
    info.DeviceCode = kNoDeviceCode;
    return info;
}

// ---- the write's progress window ----

// The "Writing" window and its bar. Either may be unbound; the position is then kept here.
class WriteProgress {
public:
    WriteProgress(IProgressWindow* window, IProgressBar* bar) : window_(window), bar_(bar) {}

    // Caption and repaint, the window shown if asked, the bar at 0 of 0..391.
    void Begin(const QString& caption, bool show) {
        if (window_) {
            window_->SetCaption(caption);
            window_->Repaint();
            if (show) window_->Show();
        }
        if (bar_) {
            bar_->SetMinimum(0);
            bar_->SetMaximum(kLastEntry);
            bar_->SetPosition(0);
        }
        position_ = 0;
    }

    // One step on, up to the bar's end.
    void Advance() {
        const int current = Position();
        if (current >= kLastEntry) return;
        position_ = current + 1;
        if (bar_) bar_->SetPosition(position_);
    }

    int Position() const { return bar_ ? bar_->Position() : position_; }

    // A window may ignore a single hide while it is busy: ask again while it stays visible.
    void Hide() {
        if (!window_) return;
        window_->Hide();
        for (int i = 1; i < kHideAttempts && window_->IsVisible(); ++i) window_->Hide();
    }

private:
    IProgressWindow* window_;
    IProgressBar* bar_;
    int position_ = 0;
};

// ---- the write's phases ----

QString EchoFailureText(int index, uint8_t tx, const QString& rx) {
    return "Error! Coverter doesen't respond i=" + FormatInt(index) + " tx=" + FormatInt(tx) +
           " rx=" + rx;
}

// Sends the block one byte at a time, each answered by its echo. Returns the message for the
// first byte not echoed (rx left empty when nothing came back), or an empty text.
QString SendWithEcho(TRXTX& link, const QByteArray& bytes, WriteProgress& progress) {
    for (int i = 0; i < bytes.size(); ++i) {
        const auto tx = static_cast<uint8_t>(bytes[i]);
        WriteAll(link, &tx, 1);
        uint8_t rx = 0;
        const bool echoed = ReadByte(link, rx);
        if (!echoed || rx != tx) return EchoFailureText(i, tx, echoed ? FormatInt(rx) : QString());
        progress.Advance();
    }
    return {};
}

// Follows the progress bytes the converter sends while it writes its EEPROM: silence ends the
// phase, and so does a 0 once the bar is near its end. A peer that keeps talking past the byte
// or time limit is not a converter writing its EEPROM.
void FollowEepromProgress(TRXTX& link, WriteProgress& progress, int limitMs) {
    using Clock = std::chrono::steady_clock;
    progress.Begin(kEepromCaption, false);
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    uint8_t byte = 0;
    for (int count = 1; ReadByte(link, byte); ++count) {
        progress.Advance();
        if (progress.Position() >= kEepromDoneFrom && byte == 0) return;
        if (count >= kProgressMaxBytes || Clock::now() >= deadline) {
            throw ELinkStatus(kErrorConnect);
        }
    }
}

// Reads the block back and compares it with what was written; `received` counts the reply.
void VerifyBlock(TRXTX& link, const QByteArray& written, int& received) {
    PurgeBoth(link);
    const QByteArray back = RequestBlock(link);
    received = static_cast<int>(back.size());
    if (received < kTableSize) {
        Messages().ShowMessage(FormatInt(received));
        throw ELinkStatus(kErrorConnectReadBack);
    }
    for (int k = 0; k < kTableSize; ++k) {
        const auto tab = static_cast<uint8_t>(written[k]);
        const auto buf = static_cast<uint8_t>(back[k]);
        if (tab == buf) continue;
        Messages().ShowMessage("Error i=" + FormatInt(k) + " Tab=" + FormatInt(tab) +
                               " buf=" + FormatInt(buf));
        throw ELinkStatus(kVerificationError);
    }
}

// A failed write: the window goes first; a status string is shown as it stands before the
// link's report.
void ReportWriteFailure(TRXTX& link, WriteProgress& progress, const std::exception_ptr& failure,
                        int received) {
    progress.Hide();
    try {
        std::rethrow_exception(failure);
    } catch (const ELinkStatus& status) {
        Messages().ShowMessage(status.Status);
    } catch (...) {
    }
    ReportFailure(link, failure, received);
}

}  // namespace

// "sv": the converter's identity. Its failures reach the caller.
TDeviceInfo Table::QueryDeviceInfo() {
    if (!Link || !Link->Opened) return ClosedPortIdentity();
    const QByteArray reply = ReadIdentityReply(*Link);
    if (reply.size() == 1)
        ParseOneByteIdentity(static_cast<uint8_t>(reply[0]), DeviceInfo);
    else
        ParseIdentityRecord(reply, DeviceInfo);
    return DeviceInfo;
}

// "sr" into Tab1. The table changes only once the whole block has arrived.
void Table::ReadFromConverter() {
    if (!Link || !Link->Opened) return;
    if (!Link->PortFree) {
        Messages().ShowMessage(kWaitForLoggerText);
        return;
    }
    int received = 0;
    try {
        Link->ClearInOut();
        const QByteArray bytes = RequestBlock(*Link);
        received = static_cast<int>(bytes.size());
        if (received < kTableSize) throw ELinkStatus(kErrorConnect);
        Tab1 = BlockFromBytes(bytes);
        ShowParams(1);
        Redraw();
        PushHistory();
    } catch (...) {
        ReportFailure(*Link, std::current_exception(), received);
    }
}

// "sw" from Tab1: every byte echoed, then the EEPROM progress, then a read-back verification.
void Table::WriteToConverter() {
    if (!Link || !Link->Opened) return;
    WriteProgress progress(ProgressForm, ProgressBar);
    int received = 0;
    try {
        PurgeBoth(*Link);
        progress.Begin(kRamCaption, true);
        SendCommand(*Link, "sw");
        ReadParams(1);
        const QByteArray bytes = BlockToBytes(Tab1);
        const QString echoFailure = SendWithEcho(*Link, bytes, progress);
        if (!echoFailure.isEmpty()) {
            Messages().ShowMessage(echoFailure);
            progress.Hide();
            return;
        }
        FollowEepromProgress(*Link, progress, EepromPhaseLimitMs);
        progress.Hide();
        VerifyBlock(*Link, bytes, received);
    } catch (...) {
        ReportWriteFailure(*Link, progress, std::current_exception(), received);
    }
}

// "t" and the 392 low bytes of Tab1; no reply. Sent also while the telemetry thread streams:
// the purge drops frames in flight, which the thread resynchronises over.
void Table::UploadToRam() {
    if (!Link || !Link->Opened) return;
    try {
        PurgeBoth(*Link);
        SendCommand(*Link, "t");
        ReadParams(1);
        const QByteArray bytes = BlockToBytes(Tab1);
        Link->ClearOut();
        WriteAll(*Link, bytes.constData(), static_cast<int>(bytes.size()));
    } catch (...) {
        ReportFailure(*Link, std::current_exception(), 0);
    }
}

void Table::SetProgressForm(IProgressWindow* window, IProgressBar* bar) {
    ProgressForm = window;
    ProgressBar = bar;
}
