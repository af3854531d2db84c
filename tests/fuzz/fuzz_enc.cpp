// Firmware files and the converter's replies: the decoder of loaded text, the decoder of a file
// and a plain reading of the hexadecimal text agree; the image splits into records only where
// their lengths say; and an update against replies the input chooses (acknowledgement, any other
// byte, silence) sends, retries and tells exactly what a plain model of the exchange says.
//
// Input: byte 0 counts the reply bytes that follow it, the rest is the file's text. Each reply
// byte answers one sending of a record; 0xFF stands for silence from there on. Past the replies
// every sending is acknowledged.
#include <QFile>
#include <QStringList>
#include <algorithm>

#include "FuzzSupport.h"
#include "ProgressModels.h"
#include "common/Messages.h"
#include "link/Firmware.h"
#include "link/Rxtx.h"

namespace {

int Hex(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Pairs of one or two digits, white space before a pair skipped, up to the first other place;
// one byte past the largest image is enough to tell that a text is too large.
std::vector<uint8_t> ReferenceDecode(const uint8_t* b, size_t n) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (out.size() <= kFirmwareImageMax) {
        while (i < n && (b[i] == ' ' || (b[i] >= '\t' && b[i] <= '\r'))) ++i;
        if (i == n || Hex(b[i]) < 0) break;
        int value = Hex(b[i++]);
        if (i < n && Hex(b[i]) >= 0) value = value * 16 + Hex(b[i++]);
        out.push_back(static_cast<uint8_t>(value));
    }
    return out;
}

constexpr uint8_t kSilence = 0xFF;

class RecordedMessages : public IMessages {
public:
    void ShowMessage(const QString& text) override { Shown.append(text); }
    void ShowException(const QString& text) override { Shown.append(text); }
    QStringList Shown;
};

// The exchange as the update's rules give it: "fiud", then each record whole, sent again after
// any reply other than the acknowledgement, at most four times; silence or the fourth refusal
// ends the update with its message, the bar showing the share acknowledged before.
struct Exchange {
    std::vector<StubPort::Written> writes;  // each write with the replies read before it
    size_t reads = 0;                       // replies read in all
    bool completed = false;
    QString message;
    int bar = 0;
};

// sent * 100 / total, rounded to the nearest whole number, halves to the even one.
int SharePercent(size_t sent, size_t total) {
    const size_t whole = sent * 100 / total;
    const size_t twiceRest = 2 * (sent * 100 % total);
    return static_cast<int>(whole + (twiceRest > total || (twiceRest == total && whole % 2)));
}

Exchange Model(const std::vector<uint8_t>& image, const std::vector<uint8_t>& replies,
               bool silenceAfter) {
    Exchange x;
    x.writes.push_back({{'f', 'i', 'u', 'd'}, 0});
    size_t& read = x.reads;
    for (size_t at = 0; at < image.size();) {
        const size_t size = image[at] * 256u + image[at + 1] + 2;
        const std::vector<uint8_t> record(image.begin() + at, image.begin() + at + size);
        x.bar = SharePercent(at, image.size());
        for (int sending = 1;; ++sending) {
            x.writes.push_back({record, read});
            if (read == replies.size() && silenceAfter) {
                x.message = QString::fromUtf8(kFirmwareNoAnswerText);
                return x;
            }
            const uint8_t reply = read < replies.size() ? replies[read] : FIRMWARE_ACK;
            ++read;
            if (reply == FIRMWARE_ACK) break;
            if (sending == 4) {
                x.message = QString::fromUtf8(kFirmwareCrcErrorText);
                return x;
            }
        }
        at += size;
    }
    x.completed = true;
    x.message = QString::fromUtf8(kFirmwareSuccessText);
    x.bar = 100;
    return x;
}

QByteArray HexText(const std::vector<uint8_t>& bytes, int perLine) {
    QByteArray text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        text += QByteArray::number(bytes[i] >> 4, 16).toUpper();
        text += QByteArray::number(bytes[i] & 15, 16).toUpper();
        if ((i + 1) % perLine == 0) text += "\r\n";
    }
    return text;
}

// The reply bytes ahead of the text, as the input lays them out.
QByteArray WithReplies(const std::vector<uint8_t>& replies, const QByteArray& text) {
    QByteArray input(1, static_cast<char>(replies.size()));
    input.append(reinterpret_cast<const char*>(replies.data()),
                 static_cast<qsizetype>(replies.size()));
    return input + text;
}

}  // namespace

void MakeSeeds(const QString& dir) {
    // Images of records as the converter's loader takes them, with replies that accept them,
    // refuse one a few times, refuse one for good, or fall silent.
    const QByteArray two = HexText({0, 3, 0xAA, 0xBB, 0xCC, 0, 2, 0xDD, 0xEE}, 16);
    WriteFileBytes(dir + "/two-records.enc", WithReplies({}, two));
    WriteFileBytes(dir + "/refused-twice.enc", WithReplies({0x13, 0x13, 0x11, 0x00}, two));
    WriteFileBytes(dir + "/refused-four-times.enc",
                   WithReplies({0x11, 0x13, 0x13, 0x13, 0x13}, two));
    WriteFileBytes(dir + "/silent.enc", WithReplies({0x11, kSilence}, two));
    std::vector<uint8_t> image;
    for (int r = 0; r < 4; ++r) {
        image.push_back(0);
        image.push_back(static_cast<uint8_t>(20 + r));
        for (int k = 0; k < 20 + r; ++k) image.push_back(static_cast<uint8_t>(k * 37 + r));
    }
    WriteFileBytes(dir + "/four-records.enc", WithReplies({0x11, 0x12, 0x11}, HexText(image, 32)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t head = size > 0 ? 1 + std::min<size_t>(data[0], size - 1) : 0;
    std::vector<uint8_t> replies(data + (head > 0 ? 1 : 0), data + head);
    const auto silence = std::find(replies.begin(), replies.end(), kSilence);
    const bool silenceAfter = silence != replies.end();
    replies.erase(silence, replies.end());
    data += head;
    size -= head;

    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString path = ScratchPath("in.enc");
    WriteFileBytes(path, text);

    const FirmwareImage image = FirmwareImage::Decode(text);
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    FUZZ_CHECK(FirmwareImage::Decode(file).Bytes() == image.Bytes());
    FUZZ_CHECK(image.Bytes() == ReferenceDecode(data, size));

    // Records lie back to back from byte 0, each as long as its length field says.
    size_t at = 0;
    for (const FirmwareRecord& r : image.Records()) {
        FUZZ_CHECK(r.Offset == at && r.Offset + r.Size <= image.Size());
        FUZZ_CHECK(r.Size == image.Bytes()[at] * 256u + image.Bytes()[at + 1] + 2);
        at += r.Size;
    }
    const bool sound = image.Size() > 0 && image.Size() <= kFirmwareImageMax && at == image.Size();
    FUZZ_CHECK((image.Check() == FirmwareImageFault::None) == sound);

    // The converter answers with the chosen replies; past them it acknowledges every sending,
    // or stays silent. Its reads return at once, so silence costs no time.
    std::vector<uint8_t> input = replies;
    if (!silenceAfter) input.insert(input.end(), image.Records().size(), FIRMWARE_ACK);
    TRXTX link(nullptr);
    auto port = std::make_unique<StubPort>(input);
    StubPort& stub = *port;
    link.ComPort = std::move(port);
    link.Opened = 1;
    ProgressBarModel bar;
    FirmwareUpdate update(link, bar);
    update.SetLoaderWaitMs(0);
    RecordedMessages shown;
    IMessages* const previous = SetMessages(&shown);
    const bool completed = update.Run(path);
    SetMessages(previous);

    FUZZ_CHECK(shown.Shown.size() == 1);
    const std::vector<StubPort::Written> writes = stub.Writes();
    if (!sound) {
        // A refused image: its own message, nothing sent, nothing read.
        FUZZ_CHECK(!completed && writes.empty() && stub.ReadPosition() == 0);
        FUZZ_CHECK(shown.Shown[0] == FirmwareImageFaultText(image.Check()));
        return 0;
    }
    const Exchange expected = Model(image.Bytes(), replies, silenceAfter);
    FUZZ_CHECK(completed == expected.completed);
    FUZZ_CHECK(shown.Shown[0] == expected.message);
    FUZZ_CHECK(bar.Position() == expected.bar);
    FUZZ_CHECK(stub.ReadPosition() == expected.reads);
    FUZZ_CHECK(writes.size() == expected.writes.size());
    for (size_t k = 0; k < writes.size(); ++k) {
        FUZZ_CHECK(writes[k].Bytes == expected.writes[k].Bytes);
        FUZZ_CHECK(writes[k].ReadPosition == expected.writes[k].ReadPosition);
    }
    return 0;
}
