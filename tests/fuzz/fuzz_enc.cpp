// Firmware files: the decoder of loaded text, the decoder of a file and a plain reading of the
// hexadecimal text agree; the image splits into records only where their lengths say; and an
// update sends exactly the image of a sound file and nothing of a refused one.
#include <QFile>
#include <algorithm>

#include "FuzzSupport.h"
#include "common/Progress.h"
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

QByteArray HexText(const std::vector<uint8_t>& bytes, int perLine) {
    QByteArray text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        text += QByteArray::number(bytes[i] >> 4, 16).toUpper();
        text += QByteArray::number(bytes[i] & 15, 16).toUpper();
        if ((i + 1) % perLine == 0) text += "\r\n";
    }
    return text;
}

}  // namespace

void MakeSeeds(const QString& dir) {
    // Images of records as the converter's loader takes them.
    WriteFileBytes(dir + "/two-records.enc",
                   HexText({0, 3, 0xAA, 0xBB, 0xCC, 0, 2, 0xDD, 0xEE}, 16));
    std::vector<uint8_t> image;
    for (int r = 0; r < 4; ++r) {
        image.push_back(0);
        image.push_back(static_cast<uint8_t>(20 + r));
        for (int k = 0; k < 20 + r; ++k) image.push_back(static_cast<uint8_t>(k * 37 + r));
    }
    WriteFileBytes(dir + "/four-records.enc", HexText(image, 32));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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

    // Every record acknowledged: a sound image goes out whole after "fiud", a refused one not at
    // all.
    TRXTX link(nullptr);
    auto port =
        std::make_unique<StubPort>(std::vector<uint8_t>(image.Records().size(), FIRMWARE_ACK));
    StubPort& stub = *port;
    link.ComPort = std::move(port);
    link.Opened = 1;
    ProgressBarModel bar;
    FirmwareUpdate update(link, bar);
    update.SetLoaderWaitMs(0);
    TakeShownMessages();
    FUZZ_CHECK(update.Run(path) == sound);
    FUZZ_CHECK(TakeShownMessages() == 1);
    std::vector<uint8_t> sent;
    for (const auto& w : stub.Writes()) sent.insert(sent.end(), w.Bytes.begin(), w.Bytes.end());
    std::vector<uint8_t> expected;
    if (sound) {
        expected = {'f', 'i', 'u', 'd'};
        expected.insert(expected.end(), image.Bytes().begin(), image.Bytes().end());
        FUZZ_CHECK(bar.Position() == bar.Maximum());
    }
    FUZZ_CHECK(sent == expected);
    return 0;
}
