/*
 * Checks how firmware text becomes a byte image, how that image is divided into records, and when
 * an update is refused. Decoding turns hex text into bytes and stops quietly at a foreign
 * character; Check then judges whether whole records cover the result, so a text cut short is
 * caught there and not while decoding. The later tests run FirmwareUpdate up to the refusals that
 * come before any sending, and follow the order of steps in the one-to-one upgrade through
 * callbacks that note their names.
 */
#include "link/Firmware.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QIODevice>
#include <QTemporaryDir>
#include <algorithm>
#include <string>
#include <vector>

#include "ProgressModels.h"
#include "TestSupport.h"
#include "link/Rxtx.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The text is a std::string so that it can hold a NUL, and the test passes its size on explicitly.
// The name becomes the suffix of the test's name, so it must be unique in the suite and made of
// letters, digits or underscores.
struct DecodeCase {
    const char* name;
    std::string text;
    Bytes bytes;
};

class FirmwareDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(FirmwareDecode, DecodesPairsAndStopsAtTheFirstOtherCharacter) {
    const DecodeCase& c = GetParam();
    const FirmwareImage image =
        FirmwareImage::Decode(QByteArray(c.text.data(), static_cast<int>(c.text.size())));
    EXPECT_EQ(image.Bytes(), c.bytes);
}

// Two records, each a two-byte length with the high byte first and then the content: 00 03 with AA
// BB CC, and 00 02 with DD EE.
const Bytes kExample = {0x00, 0x03, 0xAA, 0xBB, 0xCC, 0x00, 0x02, 0xDD, 0xEE};

// White space or a foreign character closes a byte that has one digit so far. In "12345G77" the
// pairs give 12 and 34, the G closes the lone 5 as 05, and 77 is not read. "0x12" gives a single
// 00 for the same reason.
INSTANTIATE_TEST_SUITE_P(
    Texts, FirmwareDecode,
    ::testing::Values(DecodeCase{"Plain", "0003AABBCC0002DDEE", kExample},
                      DecodeCase{"LowerCase", "0003aabbcc0002ddee", kExample},
                      DecodeCase{"SeveralLines", "0003AA\r\nBBCC\n\n0002\nDDEE\n", kExample},
                      DecodeCase{"BlanksBetweenPairs", "  00 03 AA\tBB CC 00 02 DD EE  ", kExample},
                      DecodeCase{"AllWhiteSpaceKinds", "\v00\f03", {0x00, 0x03}},
                      DecodeCase{"OneDigitBytes", "A B C", {0x0A, 0x0B, 0x0C}},
                      DecodeCase{"OddDigitCount", "ABC", {0xAB, 0x0C}},
                      DecodeCase{"BlankSplitsAPair", "1 23 4\n5", {0x01, 0x23, 0x04, 0x05}},
                      DecodeCase{"StopsAtOtherCharacter", "0102zz0304", {0x01, 0x02}},
                      DecodeCase{"OneDigitBeforeOtherCharacter", "12345G77", {0x12, 0x34, 0x05}},
                      DecodeCase{"NoHexPrefix", "0x12", {0x00}},
                      DecodeCase{"NoMinusSign", "-12", {}}, DecodeCase{"NoPlusSign", "+12", {}},
                      DecodeCase{"SignAfterBytes", "12-34", {0x12}},
                      DecodeCase{"StopsAtNul", std::string("AB\0CD", 5), {0xAB}},
                      DecodeCase{"Empty", "", {}}, DecodeCase{"WhiteSpaceOnly", " \r\n\t", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Records of the given content lengths, each filled with its index.
QByteArray RecordsText(const std::vector<std::size_t>& lengths) {
    QByteArray text;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        // The length field is exactly four hex digits, so 65534 becomes "fffe" and 3 becomes
        // "0003". A length above 65535 would need a fifth digit and shift everything after it.
        text += QByteArray::number(static_cast<uint>(lengths[i]), 16).rightJustified(4, '0');
        // Two equal letters make one content byte, AA for record 0 and BB for record 1. The
        // remainder by 6 keeps the letter within A to F; any other would end the decoding.
        text += QByteArray(2, 'A' + static_cast<char>(i % 6)).repeated(lengths[i]);
        text += '\n';
    }
    return text;
}

struct CheckCase {
    const char* name;
    QByteArray text;
    FirmwareImageFault fault;
};

class FirmwareCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(FirmwareCheck, RefusesAnImageWhoseRecordsDoNotCoverIt) {
    EXPECT_EQ(FirmwareImage::Decode(GetParam().text).Check(), GetParam().fault);
}

// The length field counts towards the limit: four records of 65534 take 4 * (65534 + 2) = 262144
// bytes and pass, and one more content byte is too large. "0003AABB-CC" ends at the minus sign
// with 4 of its 5 bytes, so it counts as cut.
INSTANTIATE_TEST_SUITE_P(
    Images, FirmwareCheck,
    ::testing::Values(
        CheckCase{"TwoRecords", "0003AABBCC0002DDEE", FirmwareImageFault::None},
        CheckCase{"EmptyRecord", "0000", FirmwareImageFault::None},
        CheckCase{"LargestRecord", RecordsText({65535}), FirmwareImageFault::None},
        CheckCase{"Empty", "", FirmwareImageFault::Empty},
        CheckCase{"NoHexAtAll", "garbage", FirmwareImageFault::Empty},
        CheckCase{"OneByte", "00", FirmwareImageFault::CutRecord},
        CheckCase{"ContentCut", "0003AABB", FirmwareImageFault::CutRecord},
        CheckCase{"SecondRecordCut", "0003AABBCC0002DD", FirmwareImageFault::CutRecord},
        CheckCase{"LengthFieldCut", "0003AABBCC00", FirmwareImageFault::CutRecord},
        CheckCase{"StoppedInsideARecord", "0003AABB-CC", FirmwareImageFault::CutRecord},
        CheckCase{"ExactlyTheLimit", RecordsText({65534, 65534, 65534, 65534}),
                  FirmwareImageFault::None},
        CheckCase{"OneByteOverTheLimit", RecordsText({65534, 65534, 65534, 65535}),
                  FirmwareImageFault::TooLarge}),
    [](const auto& info) { return std::string(info.param.name); });

// Offset points at the length field and Size includes its two bytes, so contents of 3 and 2 bytes
// give sizes 5 and 4, and the second record starts at 5.
TEST(FirmwareImage, RecordsOfTheWorkedExampleAreBackToBack) {
    const auto records = FirmwareImage::Decode("0003AABBCC0002DDEE").Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Offset, 0u);
    EXPECT_EQ(records[0].Size, 5u);
    EXPECT_EQ(records[1].Offset, 5u);
    EXPECT_EQ(records[1].Size, 4u);
}

// After the three bytes of the first record, FFFF announces 65535 content bytes but one follows,
// so that record is left out of the list.
TEST(FirmwareImage, RecordsStopBeforeOneRunningPastTheEnd) {
    const auto records = FirmwareImage::Decode("0001AAFFFF01").Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Size, 3u);
}

TEST(FirmwareImage, HugeTextDecodesNoFurtherThanOneByteBeyondTheLimit) {
    const FirmwareImage image = FirmwareImage::Decode(QByteArray("00").repeated(1000000));
    // The one byte beyond the limit is what lets Check tell a text that is too long from one that
    // fits exactly. Those 262145 zero bytes also leave half a length field at the end, yet the
    // size is the fault reported.
    EXPECT_EQ(image.Size(), kFirmwareImageMax + 1);
    EXPECT_EQ(image.Check(), FirmwareImageFault::TooLarge);
}

// A device whose reads fail after the first few bytes, as a file on a failing disk would.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(QByteArray head) : head_(std::move(head)) { open(ReadOnly); }
    // Claims far more than the head holds, so the data ends well short of the announced size.
    qint64 size() const override { return 1000; }

protected:
    qint64 readData(char* data, qint64 max) override {
        // Once the head is used up, -1 reports an error to QIODevice, where 0 would only mean that
        // no data came.
        if (head_.isEmpty()) return -1;
        const qint64 n = std::min<qint64>(max, head_.size());
        std::copy_n(head_.constData(), n, data);
        head_.remove(0, n);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray head_;
};

TEST(FirmwareImage, AReadFailureIsNotTakenForTheEndOfTheFile) {
    // The bytes read before the failure form a whole record; they must still be refused.
    FailingDevice device("0003AABBCC");
    const FirmwareImage image = FirmwareImage::Decode(device);
    EXPECT_EQ(image.Check(), FirmwareImageFault::Unreadable);
}

// The range is the Unicode block Cyrillic, U+0400 to U+04FF.
bool IsCyrillic(QChar c) {
    return c.unicode() >= 0x400 && c.unicode() <= 0x4FF;
}

TEST(FirmwareImage, EveryRefusalHasItsOwnEnglishThenRussianText) {
    QStringList texts;
    for (auto fault : {FirmwareImageFault::Unreadable, FirmwareImageFault::Empty,
                       FirmwareImageFault::TooLarge, FirmwareImageFault::CutRecord}) {
        const QString text = FirmwareImageFaultText(fault);
        const auto parts = text.split("\n\n");
        // Stops the test when the blank line between the languages is missing, since parts[1]
        // would then be out of range.
        ASSERT_EQ(parts.size(), 2) << text.toStdString();
        EXPECT_TRUE(std::none_of(parts[0].begin(), parts[0].end(), IsCyrillic));
        EXPECT_TRUE(std::any_of(parts[1].begin(), parts[1].end(), IsCyrillic));
        EXPECT_FALSE(texts.contains(text));
        texts << text;
    }
}

// Refusals that happen before the port is touched: the port here is never opened, so any
// attempt to send would surface as an exception instead of the expected message. The bar of an
// earlier update goes back to 0.
struct FirmwareRefusal : ::testing::Test {
    // The link and the bar must be declared before the update, which is built from them.
    TRXTX link{nullptr};
    ProgressBarModel bar;
    RecordingMessages messages;
    FirmwareUpdate update{link, bar};
    QTemporaryDir dir;

    // Any position but 0 would do; it makes the reset to 0 visible.
    void SetUp() override { bar.SetPosition(37); }
    void ExpectOnlyMessage(const QString& fileName, const char* text) {
        EXPECT_FALSE(update.Run(fileName));
        EXPECT_EQ(messages.Shown, QStringList{QString::fromUtf8(text)});
        EXPECT_TRUE(messages.Exceptions.isEmpty());
        EXPECT_EQ(bar.Position(), 0);
    }
};

// The file is missing too, so the expected text also shows that the port is checked before the
// file.
TEST_F(FirmwareRefusal, PortNeverOpened) {
    ExpectOnlyMessage(dir.filePath("missing.enc"), kFirmwarePortClosedText);
}

TEST_F(FirmwareRefusal, FileThatCannotBeOpened) {
    // Sets only the flag, with no port behind it, so that the run gets past the port check to
    // opening the file.
    link.Opened = 1;
    ExpectOnlyMessage(dir.filePath("missing.enc"), kFirmwareFileNotFoundText);
    // The messages and the bar are set up again because the helper expects exactly one message and
    // a bar brought back to 0. The second path is the folder itself, which exists but cannot be
    // opened as a file.
    messages.Shown.clear();
    bar.SetPosition(37);
    ExpectOnlyMessage(dir.path(), kFirmwareFileNotFoundText);
}

// The repaint follows the update whether or not it completed; the remaining four steps depend on
// its result, which is also what the function returns. The list of calls is made anew in each
// round, so the two sequences do not mix.
TEST(FirmwareOneToOne, WritesTheTableAndStartsOnlyAfterACompletedUpdate) {
    for (bool completed : {true, false}) {
        std::vector<std::string> calls;
        FirmwareOneToOneSteps steps;
        steps.RunUpdate = [&] {
            calls.push_back("update");
            return completed;
        };
        steps.Repaint = [&] { calls.push_back("repaint"); };
        steps.TableOneToOne = [&] { calls.push_back("1:1"); };
        steps.WriteTable = [&] { calls.push_back("write"); };
        steps.SelectLambdaType2 = [&] { calls.push_back("lambda 2"); };
        steps.Start = [&] { calls.push_back("start"); };

        EXPECT_EQ(UpgradeFirmwareOneToOne(steps), completed);
        if (completed)
            EXPECT_THAT(calls, ::testing::ElementsAre("update", "repaint", "1:1", "write",
                                                      "lambda 2", "start"));
        else
            EXPECT_THAT(calls, ::testing::ElementsAre("update", "repaint"));
    }
}

}  // namespace
