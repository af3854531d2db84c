#pragma once
// The converter's firmware update: the "*.enc" file decoded into an image of length-prefixed
// records, and the exchange that sends those records with acknowledgement and retry.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class QIODevice;
class TRXTX;
class IProgressBar;

// The reply byte that accepts a record.
constexpr uint8_t FIRMWARE_ACK = 0x11;
// The command that puts the converter into its loader.
inline constexpr char CMD_FIRMWARE_UPDATE[] = "fiud";
// The largest image the converter's loader takes.
constexpr std::size_t kFirmwareImageMax = 262144;
// A record is sent at most this many times before the update gives up.
constexpr int kFirmwareMaxSendings = 4;

// One record of the image: a big-endian 16-bit length L and L bytes, sent whole (L + 2 bytes).
struct FirmwareRecord {
    std::size_t Offset = 0;
    std::size_t Size = 0;  // L + 2
};

// Why an image cannot be sent.
enum class FirmwareImageFault {
    None,
    Unreadable,  // the file failed while it was read
    Empty,       // no byte could be decoded
    TooLarge,    // more than kFirmwareImageMax bytes
    CutRecord,   // the last record runs past the end of the decoded bytes
};

// The decoded content of a firmware file.
class FirmwareImage {
public:
    // Decodes hexadecimal text: one or two digits a byte, white space before a byte skipped,
    // stopping at the end or at the first other character. At most one byte beyond
    // kFirmwareImageMax is decoded, enough to tell that the text is too large.
    static FirmwareImage Decode(QIODevice& text);
    static FirmwareImage Decode(const QByteArray& text);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }

    // The records back to back from byte 0; stops before a record that runs past the end.
    std::vector<FirmwareRecord> Records() const;
    // None when the image holds at least one record, fits the limit and its records cover it
    // exactly.
    FirmwareImageFault Check() const;

private:
    std::vector<uint8_t> bytes_;
    bool unreadable_ = false;
};

// The bilingual message for an image that is refused.
QString FirmwareImageFaultText(FirmwareImageFault fault);

extern const char* const kFirmwarePortClosedText;
extern const char* const kFirmwareFileNotFoundText;
extern const char* const kFirmwareNoAnswerText;
extern const char* const kFirmwareCrcErrorText;
extern const char* const kFirmwareSuccessText;

// The update exchange, run synchronously on the user-interface thread. Every outcome is shown
// through Messages(); Run returns true only when the whole image was acknowledged.
class FirmwareUpdate {
public:
    FirmwareUpdate(TRXTX& link, IProgressBar& progressBar);

    // The recovery tick: when ticked the converter is already in its loader and "fiud" is not
    // sent; a completed update unticks it.
    void SetRecoveryTick(std::function<bool()> isTicked, std::function<void(bool)> setTicked);
    // Runs once the port and the file have passed their checks, before the first byte is sent:
    // the window stops a logging run there (the telemetry thread would read the
    // acknowledgements) and paints itself.
    void SetBeforeSending(std::function<void()> beforeSending);
    // The pause after "fiud" that lets the loader start (300 ms); tests shorten it.
    void SetLoaderWaitMs(int ms) { loaderWaitMs_ = ms; }

    // Updates the converter from the firmware file at fileName.
    bool Run(const QString& fileName);

private:
    bool LoadImage(const QString& fileName, FirmwareImage& image) const;
    bool Send(const FirmwareImage& image);
    bool SendRecord(const FirmwareImage& image, const FirmwareRecord& record);
    void EnterLoader();
    void WriteAll(const uint8_t* data, std::size_t count);
    void ShowProgress(std::size_t sent, std::size_t total);
    void Finish();

    TRXTX& link_;
    IProgressBar& bar_;
    std::function<bool()> isRecoveryTicked_;
    std::function<void(bool)> setRecoveryTicked_;
    std::function<void()> beforeSending_;
    int loaderWaitMs_ = 300;
};

// The steps of the update followed by a fresh 1:1 table, as the window wires them.
struct FirmwareOneToOneSteps {
    // Shows the file dialog and, on acceptance, runs the update; true only when this very call
    // completed an update (false for a cancelled dialog or a failed update).
    std::function<bool()> RunUpdate;
    std::function<void()> Repaint;
    std::function<void()> TableOneToOne;
    std::function<void()> WriteTable;
    // Selects lambda type 2 ("0-5V Signal") as the user's choice does: a change of type puts
    // the O2 reference and target on that type's scale and default values.
    std::function<void()> SelectLambdaType2;
    std::function<void()> Start;
};

// Runs the update; only when it completed, gives the converter a 1:1 table and starts logging.
// Returns whether the update completed.
bool UpgradeFirmwareOneToOne(const FirmwareOneToOneSteps& steps);
