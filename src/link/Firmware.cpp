/*
 * Turns a firmware file into checked records and sends them to the converter one at a time, each
 * waiting for its acknowledgement. Run leads the way: port check, decoding and checking of the
 * whole file, the caller's hook, then Send, so a refused file never costs the converter its
 * working state. Port failures travel as exceptions up to the guard in Run, while a missing or
 * refusing reply is shown where it occurs and returned as false. UpgradeFirmwareOneToOne stands
 * apart and only orders the steps its caller supplies.
 */
#include "link/Firmware.h"

#include <QBuffer>
#include <QFile>
#include <chrono>
#include <exception>
#include <thread>

#include "common/Messages.h"
#include "common/Numbers.h"
#include "common/Progress.h"
#include "link/Errors.h"
#include "link/Rxtx.h"

const char* const kFirmwarePortClosedText = "COM port!!!";
const char* const kFirmwareFileNotFoundText = "Error: File  not found.\n";
const char* const kFirmwareNoAnswerText =
    "\nFailed: Converter doesn't respond.\nPlease check the supply voltage, COM port and firmware "
    "update jumper\n\nОшибка обновления. Конвертер не отвечает.\nПожалуйста проверьте питающее "
    "напряжение, COM порт, и перемычку обновления прошивки";
// Shown when replies did come but the last permitted sending of a record was still not accepted.
const char* const kFirmwareCrcErrorText =
    "CRC error.  Converter doesn't respond.\nPlease check the supply voltage, COM port and "
    "firmware update jumper\n\nОшибка обновления. Конвертер не отвечает.\nПожалуйста проверьте "
    "питающее напряжение, COM порт, и перемычку обновления прошивки";
const char* const kFirmwareSuccessText =
    "Firmware updated successfully.\n\nПрошивка успешно обновлена";

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The white space that may stand before a byte: blank, tab and the line and page breaks.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A read that returned nothing before the end of the data, or a file that reports an error.
bool ReadFailed(const QIODevice& text) {
    // Either sign is enough. A device that is no file, such as the QBuffer used for byte arrays,
    // is judged by atEnd alone.
    const auto* file = qobject_cast<const QFileDevice*>(&text);
    return !text.atEnd() || (file && file->error() != QFileDevice::NoError);
}

void Show(const char* text) {
    Messages().ShowMessage(QString::fromUtf8(text));
}

// Collects decoded bytes; full once they are more than any acceptable image holds.
class ByteSink {
public:
    explicit ByteSink(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    // Strictly more than the limit: an image of exactly 262144 bytes passes, and byte 262145 stops
    // the decoding and lets Check report TooLarge.
    bool Full() const { return bytes_.size() > kFirmwareImageMax; }
    void Add(unsigned value) { bytes_.push_back(static_cast<uint8_t>(value)); }

private:
    std::vector<uint8_t>& bytes_;
};

// Decodes until the text ends, a character other than a digit or white space stands, or the
// image is known to be too large. Returns false when the text ended by a read failure.
bool DecodeHex(QIODevice& text, ByteSink& sink) {
    // "1F 3" gives 0x1F and 0x03: the second digit completes the first byte, the blank finds no
    // digit pending, and the end of the text flushes the lone 3.
    unsigned value = 0;
    int digits = 0;
    char c = 0;
    while (!sink.Full()) {
        if (!text.getChar(&c)) {
            if (digits) sink.Add(value);
            return !ReadFailed(text);
        }
        const int digit = HexDigit(c);
        if (digit >= 0) {
            value = value * 16 + static_cast<unsigned>(digit);
            if (++digits < 2) continue;
        }
        if (digits) sink.Add(value);  // two digits, or one ended by another character
        value = 0;
        digits = 0;
        // The pending byte has been added by now, so "1F7;" still yields 0x1F and 0x07 before the
        // semicolon ends the decoding. That counts as a normal end, not as a read failure.
        if (digit < 0 && !IsBlank(c)) return true;
    }
    return true;
}

}  // namespace

FirmwareImage FirmwareImage::Decode(QIODevice& text) {
    FirmwareImage image;
    ByteSink sink(image.bytes_);
    // A read failure is only remembered here; the bytes decoded before it stay in the image, and
    // Check refuses it.
    image.unreadable_ = !DecodeHex(text, sink);
    return image;
}

FirmwareImage FirmwareImage::Decode(const QByteArray& text) {
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return Decode(buffer);
}

std::vector<FirmwareRecord> FirmwareImage::Records() const {
    std::vector<FirmwareRecord> records;
    std::size_t position = 0;
    // Position never passes the size, so the subtraction below can't wrap, and a zero length still
    // advances by 2. The bytes 00 02 AA BB 00 01 CC give records at 0 (size 4) and 4 (size 3);
    // without CC the second needs 3 bytes where 2 are left, and the walk stops.
    while (position + 2 <= bytes_.size()) {
        const std::size_t length = bytes_[position] * 256u + bytes_[position + 1];
        if (length + 2 > bytes_.size() - position) break;
        records.push_back({position, length + 2});
        position += length + 2;
    }
    return records;
}

// The order matters: a failed read may also leave an empty or cut image, and an oversized one was
// cut by the decoder itself, so both are told before the records are looked at. A single byte
// makes no record, covers 0 of 1 and is a CutRecord.
FirmwareImageFault FirmwareImage::Check() const {
    if (unreadable_) return FirmwareImageFault::Unreadable;
    if (bytes_.empty()) return FirmwareImageFault::Empty;
    if (bytes_.size() > kFirmwareImageMax) return FirmwareImageFault::TooLarge;
    const auto records = Records();
    const std::size_t covered = records.empty() ? 0 : records.back().Offset + records.back().Size;
    return covered == bytes_.size() ? FirmwareImageFault::None : FirmwareImageFault::CutRecord;
}

QString FirmwareImageFaultText(FirmwareImageFault fault) {
    switch (fault) {
        case FirmwareImageFault::None:
            return {};
        case FirmwareImageFault::Unreadable:
            return QString::fromUtf8("Firmware file can't be read.\n\nФайл прошивки не читается.");
        case FirmwareImageFault::Empty:
            return QString::fromUtf8(
                "Firmware file holds no firmware.\n\nФайл прошивки не содержит прошивки.");
        // The limit is written out in the text and has to change together with kFirmwareImageMax.
        case FirmwareImageFault::TooLarge:
            return QString::fromUtf8(
                "Firmware file is too large: more than 262144 bytes.\n\nФайл прошивки слишком "
                "велик: более 262144 байт.");
        case FirmwareImageFault::CutRecord:
            return QString::fromUtf8(
                "Firmware file is damaged: its last record is cut short.\n\nФайл прошивки "
                "повреждён: последняя запись обрезана.");
    }
    return {};
}

// Both are kept as references and must outlive this object.
FirmwareUpdate::FirmwareUpdate(TRXTX& link, IProgressBar& progressBar)
    : link_(link), bar_(progressBar) {}

// Either function may be left empty; each is tested before it is called.
void FirmwareUpdate::SetRecoveryTick(std::function<bool()> isTicked,
                                     std::function<void(bool)> setTicked) {
    isRecoveryTicked_ = std::move(isTicked);
    setRecoveryTicked_ = std::move(setTicked);
}

void FirmwareUpdate::SetBeforeSending(std::function<void()> beforeSending) {
    beforeSending_ = std::move(beforeSending);
}

bool FirmwareUpdate::Run(const QString& fileName) {
    // Each update starts its bar afresh, also one that is refused before it sends anything.
    bar_.SetPosition(0);
    if (!link_.Opened) {
        Show(kFirmwarePortClosedText);
        return false;
    }
    FirmwareImage image;
    if (!LoadImage(fileName, image)) return false;
    // A failing port (closed, vanished, short write) shows its own message.
    bool sent = false;
    // Two results are needed: ran tells whether the lambda got through, sent whether every record
    // was acknowledged.
    const bool ran = RunGuarded([&] {
        if (beforeSending_) beforeSending_();
        sent = Send(image);
    });
    if (!ran || !sent) return false;
    Finish();
    return true;
}

bool FirmwareUpdate::LoadImage(const QString& fileName, FirmwareImage& image) const {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Show(kFirmwareFileNotFoundText);
        return false;
    }
    // The caller's image is overwritten even when it is refused, so only the returned value tells
    // whether it may be sent.
    image = FirmwareImage::Decode(file);
    const FirmwareImageFault fault = image.Check();
    if (fault == FirmwareImageFault::None) return true;
    Messages().ShowMessage(FirmwareImageFaultText(fault));
    return false;
}

bool FirmwareUpdate::Send(const FirmwareImage& image) {
    link_.ClearOut();
    link_.ClearInOut();
    EnterLoader();
    std::size_t sent = 0;
    for (const FirmwareRecord& record : image.Records()) {
        // The bar shows what was acknowledged before this record: for records of 4 and 3 bytes it
        // gets 0 and then 57. The full bar is left to Finish. The total can't be zero, since there
        // is a record to send.
        ShowProgress(sent, image.Size());
        if (!SendRecord(image, record)) return false;
        sent += record.Size;
    }
    return true;
}

void FirmwareUpdate::EnterLoader() {
    const bool recovery = isRecoveryTicked_ && isRecoveryTicked_();
    // The size less one leaves out the terminating zero, so exactly four bytes go out. The pause
    // below is kept even when the command is skipped.
    if (!recovery)
        WriteAll(reinterpret_cast<const uint8_t*>(CMD_FIRMWARE_UPDATE),
                 sizeof CMD_FIRMWARE_UPDATE - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(loaderWaitMs_));
}

bool FirmwareUpdate::SendRecord(const FirmwareImage& image, const FirmwareRecord& record) {
    for (int sending = 1;; ++sending) {
        // Cleared before every sending, so that a byte left from an earlier one is not taken as
        // the answer to this one.
        link_.ClearInOut();
        WriteAll(image.Bytes().data() + record.Offset, record.Size);
        uint8_t reply = 0;
        // Silence ends the update at once; only a reply other than the acknowledgement leads to
        // another sending.
        if (link_.Read(&reply, 1) != 1) {
            Show(kFirmwareNoAnswerText);
            return false;
        }
        if (reply == FIRMWARE_ACK) return true;
        // Tested after the acknowledgement, so the fourth sending can still succeed.
        if (sending == kFirmwareMaxSendings) {
            Show(kFirmwareCrcErrorText);
            return false;
        }
    }
}

void FirmwareUpdate::WriteAll(const uint8_t* data, std::size_t count) {
    // The cast can't overflow: the largest record is 65535 + 2 bytes.
    const auto wanted = static_cast<int32_t>(count);
    if (link_.Write(data, wanted) != wanted) throw EComPort("Short write to the converter");
}

void FirmwareUpdate::ShowProgress(std::size_t sent, std::size_t total) {
    const long double share = static_cast<long double>(sent) * 100.0L / total;
    bar_.SetPosition(static_cast<int>(RoundHalfEven(share)));
}

// Reached only after a complete update, so a failed one leaves the recovery tick as it was.
void FirmwareUpdate::Finish() {
    bar_.SetPosition(bar_.Maximum());
    Show(kFirmwareSuccessText);
    if (setRecoveryTicked_) setRecoveryTicked_(false);
}

namespace {

void Call(const std::function<void()>& step) {
    if (step) step();
}

}  // namespace

bool UpgradeFirmwareOneToOne(const FirmwareOneToOneSteps& steps) {
    // An unset RunUpdate counts as not completed. The repaint follows either way, while the
    // remaining steps, which report nothing back, need a completed update.
    const bool completed = steps.RunUpdate && steps.RunUpdate();
    Call(steps.Repaint);
    if (!completed) return false;
    Call(steps.TableOneToOne);
    Call(steps.WriteTable);
    Call(steps.SelectLambdaType2);
    Call(steps.Start);
    return true;
}
