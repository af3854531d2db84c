/*
 * Drives firmware updates through a TRXTX link into an emulated converter and checks the bytes on
 * the wire, the bar positions and the messages. A typical test writes hex text to a temporary
 * file, prepares the converter or the port, and calls Run, which returns true for a completed
 * update. Mid-transfer faults are timed through the bar: it moves just before a record is sent,
 * and RecordingBar passes that moment to the test, which can silence, refuse or disconnect. The
 * last tests cover the steps around an update: stopping a logging run beforehand and building a
 * fresh table afterwards.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ConverterEmulator.h"
#include "ProgressModels.h"
#include "TestSupport.h"
#include "Timeouts.h"
#include "link/Firmware.h"
#include "link/Rxtx.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Two records in hex digits: 0003 announces three content bytes, 0002 announces two. With their
// two length bytes they take 5 and 4 bytes, 9 in all, and the expected bar positions rest on that
// total.
const QByteArray kExampleText = "0003AABBCC0002DDEE";
const Bytes kRecord1 = {0x00, 0x03, 0xAA, 0xBB, 0xCC};
const Bytes kRecord2 = {0x00, 0x02, 0xDD, 0xEE};
const Bytes kFiud = {'f', 'i', 'u', 'd'};

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Repeat(const Bytes& part, int times) {
    Bytes all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), part.begin(), part.end());
    return all;
}

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A bar that remembers every position and lets a test act on the converter before a record
// is sent (the update sets the bar to 0 as it starts, then just before each record).
class RecordingBar : public ProgressBarModel {
public:
    void SetPosition(int v) override {
        // The order matters: the base class and Positions are updated before the callback, so a
        // callback that reads Position() or Positions.size() already sees the current move.
        ProgressBarModel::SetPosition(v);
        Positions.push_back(v);
        if (OnPosition) OnPosition(v);
    }
    std::vector<int> Positions;
    std::function<void(int)> OnPosition;
};

struct FirmwareE2E : ::testing::Test {
    emu::ConverterEmulator converter;
    TRXTX link{nullptr};
    RecordingMessages messages;
    RecordingBar bar;
    bool recovery = false;
    // Built from link and bar, so it must stay declared after them: members are initialised in
    // declaration order.
    FirmwareUpdate update{link, bar};
    QTemporaryDir dir;

    void SetUp() override {
        link.SetComPort(QString::fromStdString(converter.SlavePath()));
        link.SetTimeoutMs(kPatientMs);
        // Kept short for the ordinary tests; the recovery test raises it to 300 to measure the
        // wait.
        update.SetLoaderWaitMs(20);
        update.SetRecoveryTick([this] { return recovery; }, [this](bool v) { recovery = v; });
    }

    // Opening for writing truncates, so a second call with the same name replaces the earlier
    // file. The QFile closes when it leaves scope, which flushes the text before the caller hands
    // the path to Run.
    QString FirmwareFile(const QByteArray& text, const QString& name = "firmware.enc") {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    // What the converter received, once it has read at least `count` bytes.
    Bytes ReceivedAtLeast(std::size_t count) {
        // The result of the wait is ignored: after a time-out the bytes so far are returned, and
        // the caller's comparison fails showing what did arrive. Surplus bytes already received
        // are returned too, so they also break the comparison.
        converter.WaitUntil([&] { return converter.Received().size() >= count; }, kPatience);
        return converter.Received();
    }

    bool NothingReceived() {
        // Silence can only be shown by waiting, so a passing check takes the full 200 ms.
        return !converter.WaitUntil([&] { return !converter.Received().empty(); }, 200ms);
    }
};

// ---- completed updates ----

struct TextCase {
    const char* name;
    QByteArray text;
};

class FirmwareTexts : public FirmwareE2E, public ::testing::WithParamInterface<TextCase> {};

TEST_P(FirmwareTexts, SendsTheRecordsWithProgressAndReportsSuccess) {
    EXPECT_TRUE(update.Run(FirmwareFile(GetParam().text)));

    // Four command bytes, then 5 and 4 record bytes, make 13.
    EXPECT_EQ(ReceivedAtLeast(13), Concat({kFiud, kRecord1, kRecord2}));
    // The first 0 is the start and the second comes before record one. Before record two 5 of 9
    // bytes are through, 55.6 %, shown as 56; 100 marks completion.
    EXPECT_THAT(bar.Positions, ::testing::ElementsAre(0, 0, 56, 100));
    EXPECT_EQ(messages.Shown, QStringList{Text(kFirmwareSuccessText)});
    EXPECT_TRUE(messages.Exceptions.isEmpty());
    ASSERT_EQ(converter.FirmwareRecords().size(), 2u);
    EXPECT_EQ(converter.FirmwareRecords()[1].bytes, kRecord2);
}

// The three layouts must give identical bytes: line ends, blanks, tabs and letter case carry no
// meaning. The breaks fall between hex pairs, even inside a record.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FirmwareTexts,
    ::testing::Values(TextCase{"OneLine", kExampleText},
                      TextCase{"SeveralLines", "0003AA\r\nBBCC\r\n0002\r\nDDEE\r\n"},
                      TextCase{"BlanksAndLowerCase", "  00 03 aa bb cc\n\t00 02 dd ee\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FirmwareE2E, NegativeAcknowledgementsResendTheSameRecord) {
    converter.NakFirmwareRecords(2, emu::kFirmwareNak);
    EXPECT_TRUE(update.Run(FirmwareFile(kExampleText)));

    // Two refusals mean three sendings of record one: 4 + 3 * 5 + 4 = 23 bytes. The command is not
    // repeated, and the resends add no bar positions.
    EXPECT_EQ(ReceivedAtLeast(23), Concat({kFiud, Repeat(kRecord1, 3), kRecord2}));
    EXPECT_THAT(bar.Positions, ::testing::ElementsAre(0, 0, 56, 100));
    EXPECT_EQ(messages.Shown, QStringList{Text(kFirmwareSuccessText)});
}

TEST_F(FirmwareE2E, HalvesOfAPercentRoundToEven) {
    // Records of 2, 4 and 10 bytes: 2/16 is 12.5 %, 6/16 is 37.5 %.
    EXPECT_TRUE(update.Run(FirmwareFile("0000 0002AAAA 0008BBBBBBBBBBBBBBBB")));
    EXPECT_THAT(bar.Positions, ::testing::ElementsAre(0, 0, 12, 38, 100));
}

TEST_F(FirmwareE2E, RecoverySendsNoLoaderCommandWaitsAndUnticksOnSuccess) {
    // The converter already sits in its loader, so the records must be accepted without the
    // command that normally precedes them.
    converter.SetInLoader(true);
    recovery = true;
    update.SetLoaderWaitMs(300);
    const auto start = std::chrono::steady_clock::now();
    long long firstRecordAfterMs = -1;
    bar.OnPosition = [&](int) {
        // The second position is the one set just before the first record, so this measures the
        // wait ahead of the first byte. The negative start value keeps the first measurement.
        if (firstRecordAfterMs < 0 && bar.Positions.size() == 2)
            firstRecordAfterMs = ElapsedMs(start);
    };

    EXPECT_TRUE(update.Run(FirmwareFile(kExampleText)));

    EXPECT_EQ(ReceivedAtLeast(9), Concat({kRecord1, kRecord2}));
    EXPECT_GE(firstRecordAfterMs, 300);
    EXPECT_FALSE(recovery);
    EXPECT_EQ(messages.Shown, QStringList{Text(kFirmwareSuccessText)});
}

TEST_F(FirmwareE2E, TheLargestImageGoesThroughWhole) {
    // 64 records of 4096 bytes: exactly the largest image.
    QByteArray text;
    Bytes expected = kFiud;
    for (int r = 0; r < 64; ++r) {
        // Each record repeats one hex digit, so a content byte is that digit times 0x11: record 10
        // is filled with 0xAA. Neighbouring records differ, which exposes a lost or swapped one.
        text += "0FFE" + QByteArray::number(r % 16, 16).repeated(2 * 4094) + "\n";
        Bytes record = {0x0F, 0xFE};
        // Growing from 2 to 4096 bytes keeps the length bytes and fills only the 4094 content
        // bytes.
        record.resize(4096, static_cast<uint8_t>((r % 16) * 0x11));
        expected.insert(expected.end(), record.begin(), record.end());
    }
    EXPECT_TRUE(update.Run(FirmwareFile(text)));

    EXPECT_EQ(ReceivedAtLeast(expected.size()), expected);
    // One position at the start, one before each of the 64 records and the final 100. Index 33 is
    // therefore the move before the 33rd record, when 32 * 4096 bytes are acknowledged.
    ASSERT_EQ(bar.Positions.size(), 66u);
    EXPECT_EQ(bar.Positions[33], 50);  // 131072 of 262144
    EXPECT_EQ(bar.Positions.back(), 100);
    EXPECT_EQ(messages.Shown, QStringList{Text(kFirmwareSuccessText)});
}

// ---- failed updates ----

enum class Fault { Silence, FourNaks };

struct FailureCase {
    const char* name;
    Fault fault;
    int atPosition;  // the bar position before the record that meets the fault
    uint8_t nakByte;
    // The exact bytes expected from the whole attempt, resends included.
    Bytes wire;
    const char* message;
};

class FirmwareFailures : public FirmwareE2E, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FirmwareFailures, StopWithTheMessageAndKeepTheShareAcknowledged) {
    const FailureCase& c = GetParam();
    // Recovery leaves out the loader command, so the wire holds nothing but records.
    recovery = true;
    converter.SetInLoader(true);
    bool armed = false;
    bar.OnPosition = [&](int position) {
        // The starting 0 looks the same as the 0 before record one; requiring two positions skips
        // it. The flag makes the fault strike once.
        if (armed || position != c.atPosition || bar.Positions.size() < 2) return;
        armed = true;
        if (c.fault == Fault::Silence) {
            // The time-out is shortened only now, so records before the fault still get the
            // patient one.
            link.SetTimeoutMs(kSilenceMs);
            converter.SetSilent(true);
        }
        if (c.fault == Fault::FourNaks) converter.NakFirmwareRecords(4, c.nakByte);
    };

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(update.Run(FirmwareFile(kExampleText)));

    EXPECT_LT(ElapsedMs(start), 2000);
    EXPECT_EQ(ReceivedAtLeast(c.wire.size()), c.wire);
    EXPECT_EQ(messages.Shown, QStringList{Text(c.message)});
    // The bar stays at the acknowledged share: 56 when record two fails, although its bytes were
    // sent.
    EXPECT_EQ(bar.Position(), c.atPosition);
    EXPECT_TRUE(recovery);  // only a completed update removes the tick
}

// Silence ends the update after a single sending, while a refused record is sent four times before
// giving up. A reply of 0x00 counts as a refusal just like the NAK byte.
INSTANTIATE_TEST_SUITE_P(
    Faults, FirmwareFailures,
    ::testing::Values(FailureCase{"SilenceAtFirstRecord", Fault::Silence, 0, 0, kRecord1,
                                  kFirmwareNoAnswerText},
                      FailureCase{"SilenceAtSecondRecord", Fault::Silence, 56, 0,
                                  Concat({kRecord1, kRecord2}), kFirmwareNoAnswerText},
                      FailureCase{"FourNaksAtFirstRecord", Fault::FourNaks, 0, emu::kFirmwareNak,
                                  Repeat(kRecord1, 4), kFirmwareCrcErrorText},
                      FailureCase{"FourOtherRepliesAtSecondRecord", Fault::FourNaks, 56, 0x00,
                                  Concat({kRecord1, Repeat(kRecord2, 4)}), kFirmwareCrcErrorText}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FirmwareE2E, AFailingPortIsReportedAsALinkFailureNotAsSuccess) {
    struct Case {
        const char* name;
        std::function<void()> breakPort;
        int atPosition;  // before the first record when negative
        bool reopen;
    };
    // The converter's vanishing is final, so it comes last.
    const std::vector<Case> cases = {
        {"PortClosedWhileOpenedStays", [&] { link.ComPort->Close(); }, -1, true},
        {"ConverterVanishedMidTransfer", [&] { converter.HangUp(); }, 56, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.Shown.clear();
        messages.Exceptions.clear();
        if (c.atPosition < 0) c.breakPort();
        // A position is never negative, so for the first case this callback does nothing. It is
        // replaced in each round because it refers to that round's case.
        bar.OnPosition = [&](int position) {
            if (position == c.atPosition) c.breakPort();
        };

        EXPECT_FALSE(update.Run(FirmwareFile(kExampleText)));

        // A broken port arrives as an exception report, not as one of the update's own message
        // texts.
        EXPECT_TRUE(messages.Shown.isEmpty());
        EXPECT_EQ(messages.Exceptions.size(), 1);
        if (c.reopen) link.SetComPort(QString::fromStdString(converter.SlavePath()));
    }
}

// ---- refused before anything is sent ----

struct RefusedCase {
    const char* name;
    std::optional<QByteArray> text;  // no file at all when empty
    QString message;
};

class FirmwareRefused : public FirmwareE2E, public ::testing::WithParamInterface<RefusedCase> {};

QByteArray TooLargeText() {
    // Five records of 65534 content bytes: 327680 bytes, each record whole.
    return ("FFFE" + QByteArray("5A").repeated(65534) + "\n").repeated(5);
}

TEST_P(FirmwareRefused, SendsNothingLeavesTheConverterAloneAndStartsTheBarAtZero) {
    const RefusedCase& c = GetParam();
    // Starting from 100 makes the reset visible; clearing the list leaves only the moves made by
    // Run.
    bar.SetPosition(100);
    bar.Positions.clear();
    int stops = 0;
    // A refused file must not interrupt a logging run, so the hook that would stop it may not be
    // called.
    update.SetBeforeSending([&] { ++stops; });
    const QString path = c.text ? FirmwareFile(*c.text) : dir.filePath("missing.enc");

    EXPECT_FALSE(update.Run(path));

    EXPECT_EQ(messages.Shown, QStringList{c.message});
    EXPECT_TRUE(NothingReceived());
    EXPECT_FALSE(converter.InLoader());
    EXPECT_THAT(bar.Positions, ::testing::ElementsAre(0));
    EXPECT_EQ(stops, 0);
}

// An empty file and a missing one are separate cases with separate messages. In the two cut cases
// 0002 promises two bytes but only DD counts: the semicolon ends the reading, since skipping it
// would let EE complete the record.
INSTANTIATE_TEST_SUITE_P(
    Files, FirmwareRefused,
    ::testing::Values(RefusedCase{"Missing", std::nullopt, Text(kFirmwareFileNotFoundText)},
                      RefusedCase{"Empty", QByteArray(""),
                                  FirmwareImageFaultText(FirmwareImageFault::Empty)},
                      RefusedCase{"NoHexPair", QByteArray("\r\n-- firmware --\r\n"),
                                  FirmwareImageFaultText(FirmwareImageFault::Empty)},
                      RefusedCase{"CutInsideARecord", QByteArray("0003AABBCC0002DD"),
                                  FirmwareImageFaultText(FirmwareImageFault::CutRecord)},
                      RefusedCase{"StoppedInsideARecord", QByteArray("0003AABBCC0002DD;EE"),
                                  FirmwareImageFaultText(FirmwareImageFault::CutRecord)},
                      RefusedCase{"TooLarge", TooLargeText(),
                                  FirmwareImageFaultText(FirmwareImageFault::TooLarge)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FirmwareE2E, RefusedWhenThePortWasNeverOpened) {
    TRXTX closed(nullptr);
    FirmwareUpdate offline(closed, bar);
    EXPECT_FALSE(offline.Run(FirmwareFile(kExampleText)));
    EXPECT_EQ(messages.Shown, QStringList{Text(kFirmwarePortClosedText)});
    EXPECT_TRUE(NothingReceived());
}

// ---- a logging run is stopped first ----

TEST_F(FirmwareE2E, ALoggingRunIsStoppedBeforeTheLoaderCommand) {
    // A stand-in for the telemetry thread: reads frames until told to stop.
    ASSERT_EQ(link.Write("sl", 2), 2);
    std::atomic<bool> logging{true};
    std::thread telemetry([&] {
        // Read also returns when its time-out passes, so the loop gets to see the cleared flag
        // even if no frame comes.
        uint8_t frame[emu::kFrameSize];
        while (logging) link.Read(frame, sizeof frame);
    });
    ASSERT_TRUE(converter.WaitUntil([&] { return converter.Streaming(); }, kPatience));
    Bytes atStop;
    update.SetBeforeSending([&] {
        logging = false;
        // Joining before the stop command leaves one reader on the link, so the thread cannot
        // swallow the acknowledgements the update waits for.
        telemetry.join();
        link.Write("s", 1);
        converter.WaitForReceived("sls", kPatience);  // the stop command has reached the converter
        atStop = converter.Received();
    });

    EXPECT_TRUE(update.Run(FirmwareFile(kExampleText)));

    EXPECT_FALSE(telemetry.joinable());
    // The snapshot was taken inside the hook, so it shows that no loader command had gone out
    // before the stop.
    EXPECT_EQ(atStop, (Bytes{'s', 'l', 's'}));
    EXPECT_EQ(ReceivedAtLeast(16), Concat({atStop, kFiud, kRecord1, kRecord2}));
    EXPECT_EQ(messages.Shown, QStringList{Text(kFirmwareSuccessText)});
}

// ---- the update with a fresh 1:1 table ----

TEST_F(FirmwareE2E, OneToOneFollowsOnlyAnUpdateCompletedByThisCall) {
    // An earlier update leaves the bar at its maximum.
    ASSERT_TRUE(update.Run(FirmwareFile(kExampleText)));
    // The bar now reads 100, so code that judged completion by the bar would take the cancelled
    // dialog below for a finished update.
    ASSERT_EQ(bar.Position(), 100);

    struct Case {
        const char* name;
        std::function<bool()> dialogAndUpdate;
        bool completes;
    };
    const QString good = FirmwareFile(kExampleText, "good.enc");
    const QString empty = FirmwareFile("", "empty.enc");
    const std::vector<Case> cases = {
        {"DialogCancelled", [] { return false; }, false},
        {"RefusedFile", [&] { return update.Run(empty); }, false},
        {"ConverterSilent",
         [&] {
             link.SetTimeoutMs(kSilenceMs);
             converter.SetSilent(true);
             const bool done = update.Run(good);
             // Speech and patience are restored so that the last case can complete over the same
             // link.
             converter.SetSilent(false);
             link.SetTimeoutMs(kPatientMs);
             return done;
         },
         false},
        {"Completed", [&] { return update.Run(good); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> steps;
        FirmwareOneToOneSteps wiring;
        wiring.RunUpdate = c.dialogAndUpdate;
        wiring.Repaint = [&] { steps.push_back("repaint"); };
        wiring.TableOneToOne = [&] { steps.push_back("1:1"); };
        wiring.WriteTable = [&] { steps.push_back("write"); };
        wiring.SelectLambdaType2 = [&] { steps.push_back("lambda 2"); };
        wiring.Start = [&] { steps.push_back("start"); };

        EXPECT_EQ(UpgradeFirmwareOneToOne(wiring), c.completes)
            << messages.Shown.join("|").toStdString()
            << messages.Exceptions.join("|").toStdString();
        // Repainting happens whatever the outcome; the table steps follow only a completed update,
        // in exactly this order.
        if (c.completes)
            EXPECT_THAT(steps,
                        ::testing::ElementsAre("repaint", "1:1", "write", "lambda 2", "start"));
        else
            EXPECT_THAT(steps, ::testing::ElementsAre("repaint"));
    }
}

}  // namespace
