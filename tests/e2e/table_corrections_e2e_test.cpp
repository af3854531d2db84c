// The live correction commands and the RAM upload of the working table, against the emulated
// converter.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <span>
#include <vector>

#include "ConverterEmulator.h"
#include "TestSupport.h"
#include "Timeouts.h"
#include "link/Errors.h"
#include "link/Rxtx.h"
#include "tables/Table_iat_ect_corr.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each test gets its own emulated converter and a table wired to it through a real link on the
// converter's slave path.
struct TableCorrectionsE2E : ::testing::Test {
    TableCorrectionsE2E() {
        link.SetComPort(QString::fromStdString(converter.SlavePath()));
        link.SetTimeoutMs(kPatientMs);
        table.Link = &link;
    }
    // Waits for the bytes to arrive. The tests compare the whole of Received() afterwards, which
    // also rules out extra bytes.
    bool Received(const Bytes& bytes) {
        return converter.WaitForReceived(std::span<const uint8_t>(bytes), kPatience);
    }

    // Declaration order matters: members are destroyed in reverse, so the table goes before the
    // link it points to, and the link before the converter whose port it uses.
    emu::ConverterEmulator converter;
    RecordingMessages messages;
    TRXTX link{nullptr};
    Table table{nullptr};
};

struct CommandCase {
    int correction;
    int command;
    Bytes bytes;
};

class LiveCommand : public TableCorrectionsE2E,
                    public ::testing::WithParamInterface<CommandCase> {};

TEST_P(LiveCommand, ReachesTheConverterByteForByte) {
    const CommandCase& c = GetParam();
    table.SetCorrection(c.correction, 30, 40, c.command);
    ASSERT_TRUE(Received(c.bytes));
    EXPECT_EQ(converter.Received(), c.bytes);
    ASSERT_EQ(converter.LiveCommands().size(), 1u);
    // Command 2 carries no correction value, so only its bytes are checked.
    if (c.command == 1) {
        EXPECT_EQ(converter.LiveCorrection(), c.correction);
    }
}

// Command 1 sends 0x63, the magnitude, then 1 for a negative value or 0 otherwise: -5 gives 63 05
// 01 and 255 gives 63 FF 00. Command 2 sends the same three bytes whatever the correction, as -5
// and 77 show.
INSTANTIATE_TEST_SUITE_P(Commands, LiveCommand,
                         ::testing::Values(CommandCase{-5, 1, {0x63, 0x05, 0x01}},
                                           CommandCase{+5, 1, {0x63, 0x05, 0x00}},
                                           CommandCase{0, 1, {0x63, 0x00, 0x00}},
                                           CommandCase{-255, 1, {0x63, 0xFF, 0x01}},
                                           CommandCase{255, 1, {0x63, 0xFF, 0x00}},
                                           CommandCase{-5, 2, {0x67, 0x00, 0xFF}},
                                           CommandCase{77, 2, {0x67, 0x00, 0xFF}}));

// Any other command sends nothing but still moves the window.
TEST_F(TableCorrectionsE2E, OtherCommandsSendNothing) {
    table.SetCorrection(9, 12, 34, 3);
    // This command acts as a marker: bytes sent by the call before it would arrive first and break
    // the exact comparison below.
    table.SetCorrection(-1, 12, 34, 2);
    ASSERT_TRUE(Received({0x67, 0x00, 0xFF}));
    EXPECT_EQ(converter.Received(), (Bytes{0x67, 0x00, 0xFF}));
    EXPECT_EQ(table.MafBeg, 12);
    EXPECT_EQ(table.MafEnd, 34);
}

// After a failed exchange the link reporter closes the port while Opened stays set; the next
// correction command fails at the port and reaches the caller.
TEST_F(TableCorrectionsE2E, PortClosedBehindTheOpenFlagThrows) {
    link.ComPort->Close();
    EXPECT_THROW(table.SetCorrection(5, 1, 2, 1), EComPort);
    // The correction is stored even though the send failed.
    EXPECT_EQ(table.Correction, 5);
}

// An autocorrection step applied while the converter streams telemetry: the correction goes
// into the table, the live correction is reset and the table is uploaded into the RAM.
TEST_F(TableCorrectionsE2E, AppliedCorrectionReachesTheRamWhileStreaming) {
    table.SetDefaultParams(1);
    // With each code equal to its index, a changed cell shows exactly what was added to it.
    for (int i = 0; i < kCodes; ++i) table.Tab1[i] = i;
    // A negative cell checks that the sign survives the trip through a byte.
    table.Tab1[kIatAt] = -30;
    const char start[] = {'s', 'l'};
    link.Write(start, 2);
    ASSERT_TRUE(converter.WaitUntil([&] { return converter.FramesSent() > 3; }, kPatience));

    table.SetCorrection(+6, 100, 110, 1);
    table.ApplyCorrection(+6, 100, 110, CorrectionMode::LearnMiddle);
    // The table now holds the +6, so the live correction returns to 0 before the upload.
    table.SetCorrection(0, 100, 110, 1);
    table.UploadToRam();

    // Cell 105 is the middle of the window 100 to 110: 105 + 6 = 111.
    EXPECT_EQ(table.Tab1[105], 111);
    std::vector<uint8_t> expected(kTableSize);
    const QByteArray bytes = BlockToBytes(table.Tab1);
    std::copy(bytes.begin(), bytes.end(), expected.begin());
    // The converter takes the bytes in its own time, so its RAM is polled until the whole table
    // matches.
    ASSERT_TRUE(converter.WaitUntil(
        [&] {
            const emu::TableBytes ram = converter.RamBytes();
            return std::equal(ram.begin(), ram.end(), expected.begin());
        },
        kPatience));
    EXPECT_EQ(converter.RamTable()[kIatAt], -30);
    EXPECT_EQ(converter.LiveCorrection(), 0);
    EXPECT_TRUE(converter.Streaming());
    EXPECT_TRUE(messages.Shown.isEmpty());
}

TEST_F(TableCorrectionsE2E, UploadWithThePortClosedSendsNothing) {
    // Only the flag is cleared; the port itself stays open, so a byte written despite the flag
    // would still reach the converter.
    link.Opened = 0;
    table.UploadToRam();
    link.Opened = 1;
    table.SetCorrection(0, 0, 0, 2);
    ASSERT_TRUE(Received({0x67, 0x00, 0xFF}));
    EXPECT_EQ(converter.Received(), (Bytes{0x67, 0x00, 0xFF}));
    EXPECT_TRUE(messages.Shown.isEmpty());
}

TEST_F(TableCorrectionsE2E, UploadOnAVanishedPortShowsThePortMessage) {
    link.ComPort->Close();
    // Unlike SetCorrection, the upload turns the port failure into a message instead of letting it
    // reach the caller.
    table.UploadToRam();
    EXPECT_EQ(
        messages.Shown,
        QStringList{PortErrorBox(NotOpenText(QString::fromStdString(converter.SlavePath())))});
}

}  // namespace
