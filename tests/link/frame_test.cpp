/*
 * Checks the frame checksum and the decoding of ten-byte frames into log rows without a running
 * thread or a serial line. The checksum is compared with fixed values and with a slow bit-by-bit
 * model. Frames then go straight to AcceptFrame, and the rows are read back from the recording
 * sink. That sink also supplies the marker and correction and keeps the sub-channel values from
 * one frame to the next.
 */
#include <gtest/gtest.h>

#include <random>

#include "TelemetryTestSupport.h"

namespace {

// The CRC as a shift register preset to 0xFF: the data bits, then 8 zero bits, most significant
// bit first, XOR-ing 0x107 whenever bit 8 is set.
uint8_t ShiftRegisterCrc(const uint8_t* bytes, size_t n) {
    unsigned reg = 0xFF;
    auto shiftIn = [&reg](int bit) {
        reg = (reg << 1) | bit;
        // The register is at most 0xFF before a shift, so at most 0x1FF after it; one XOR clears
        // bit 8 again.
        if (reg & 0x100) reg ^= 0x107;
    };
    for (size_t i = 0; i < n; ++i)
        for (int b = 7; b >= 0; --b) shiftIn((bytes[i] >> b) & 1);
    // Without these zero bits the last data byte would still be in the register, not yet divided.
    for (int b = 0; b < 8; ++b) shiftIn(0);
    return static_cast<uint8_t>(reg);
}

TEST(FrameCrc8, CheckValuesAndTheShiftRegisterForm) {
    const uint8_t digits[9] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    const uint8_t zeros[9] = {};
    EXPECT_EQ(FrameCrc8(digits, 9), 0xD9);
    EXPECT_EQ(FrameCrc8(zeros, 9), 0x2D);
    EXPECT_EQ(ShiftRegisterCrc(digits, 9), 0xD9);

    // The fixed seed makes a failing input come back on every run.
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        uint8_t bytes[9];
        for (auto& b : bytes) b = static_cast<uint8_t>(random());
        ASSERT_EQ(FrameCrc8(bytes, 9), ShiftRegisterCrc(bytes, 9));
    }
}

// A thread that is never started: frames are handed to it directly.
struct FrameFixture : ::testing::Test {
    // Declared before the thread, which holds its address, so that it is destroyed after it.
    RecordingSink sink;
    TLogThread thread{true, RawO2Conversion(), &sink};

    // Needs at least one logged row: back() on an empty list is undefined.
    LogRow LastRow() const { return sink.Rows().back(); }
};

TEST_F(FrameFixture, TheExampleFrameDecodesIntoItsRow) {
    // Nine data bytes and their checksum, 0x60, written out. The period is sent high byte first:
    // 0x12, 0x34 is 0x1234, or 4660.
    const auto bytes =
        std::vector<uint8_t>{0x00, 0x01, 0x7F, 0x60, 0x20, 0x12, 0x34, 0x50, 0x3C, 0x60};
    ASSERT_TRUE(thread.AcceptFrame(ToLogFrame(bytes)));
    const LogRow row = LastRow();
    EXPECT_EQ(row[LogCol::Converter], 0);
    EXPECT_EQ(row[LogCol::Marker], 0);
    EXPECT_EQ(row[LogCol::CorrectedTableOutput], 0x7F);
    EXPECT_EQ(row[LogCol::Maf], 96);
    EXPECT_EQ(row[LogCol::Tps], 32);
    EXPECT_EQ(row[LogCol::RpmPeriod], 4660);
    EXPECT_EQ(row[LogCol::O2], 0x50);
    EXPECT_EQ(row[LogCol::Iat], 0);
    EXPECT_EQ(row[LogCol::Ect], 0x3C);  // sub-channel 1 is the coolant temperature
    EXPECT_EQ(row[LogCol::O2Sm], 0);
    EXPECT_EQ(row[LogCol::LogCorr], 0);
    EXPECT_EQ(thread.BadFrameCount, 0);
}

TEST_F(FrameFixture, SignedCorrectionsLowerTheCorrectedOutputAndEnterTheirColumns) {
    sink.MarkerDown = 1;
    sink.CurrentCorrection = -7;
    // Sub-channel 2 carries a signed byte: 0xFE is -2, so the table output 100 is logged as 98.
    ASSERT_TRUE(thread.AcceptFrame(ToLogFrame(Frame({9, 2, 100, 1, 2, 0, 0, 0, 0xFE}))));
    LogRow row = LastRow();
    EXPECT_EQ(row[LogCol::IatCorrection], -2);
    EXPECT_EQ(row[LogCol::EctCorrection], 0);
    EXPECT_EQ(row[LogCol::CorrectedTableOutput], 98);
    EXPECT_EQ(row[LogCol::Marker], 128);
    EXPECT_EQ(row[LogCol::Corr], -7);

    // Sub-channel 3 adds the coolant correction; bits 2 to 7 of byte 1 are not used.
    ASSERT_TRUE(thread.AcceptFrame(ToLogFrame(Frame({9, 0xFF, 100, 1, 2, 0, 0, 0, 0x05}))));
    row = LastRow();
    // The -2 of the previous frame still applies, giving 100 - 2 + 5 = 103.
    EXPECT_EQ(row[LogCol::IatCorrection], -2);
    EXPECT_EQ(row[LogCol::EctCorrection], 5);
    EXPECT_EQ(row[LogCol::CorrectedTableOutput], 103);
    EXPECT_EQ(sink.SubChannel, (std::array<uint8_t, 4>{0, 0, 0xFE, 0x05}));
}

// The "O2" value is the run's conversion of the lambda byte (a wideband sensor's line, say).
TEST_F(FrameFixture, TheRunsConversionTurnsTheLambdaByte) {
    TLogThread wideband(true, MakeO2Conversion(1, [](int code) { return 73 + code * 150 / 255; }),
                        &sink);
    // The division truncates: 128 gives 19200 / 255 = 75, so 148; the ends give 73 and 223.
    for (const int code : {0, 128, 255}) {
        ASSERT_TRUE(
            wideband.AcceptFrame(ToLogFrame(Frame({0, 0, 0, 0, 0, 0, 0, uint8_t(code), 0}))));
        EXPECT_EQ(LastRow()[LogCol::O2], 73 + code * 150 / 255) << code;
    }
}

TEST_F(FrameFixture, BadFramesCountUntilAGoodOneAndLogNothing) {
    auto bad = Frame({1, 2, 3, 4, 5, 6, 7, 8, 9});
    // One flipped checksum bit is enough for the frame to be refused.
    bad[9] ^= 0x01;
    // Stops one short of the 200 bad frames in a row that end a run.
    for (int i = 1; i <= 199; ++i) {
        ASSERT_FALSE(thread.AcceptFrame(ToLogFrame(bad)));
        ASSERT_EQ(thread.BadFrameCount, i);
    }
    EXPECT_TRUE(sink.Rows().empty());
    EXPECT_TRUE(thread.AcceptFrame(ToLogFrame(Frame({1, 2, 3, 4, 5, 6, 7, 8, 9}))));
    EXPECT_EQ(thread.BadFrameCount, 0);
    EXPECT_EQ(sink.Rows().size(), 1u);
}

}  // namespace
