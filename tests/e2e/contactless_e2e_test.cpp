// The contactless sensor's read-back ("sy") and calibration ("se") against the emulated converter,
// and the choices the settings box derives from the settings.
#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <vector>

#include "ConverterEmulator.h"
#include "TestSupport.h"
#include "Timeouts.h"
#include "link/ContactlessSensor.h"
#include "link/Errors.h"
#include "link/Rxtx.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

struct ContactlessE2E : ::testing::Test {
    ContactlessE2E() {
        link.SetComPort(QString::fromStdString(converter.SlavePath()));
        link.SetTimeoutMs(kPatientMs);
    }
    // What the converter took once `tail` has arrived and the line has stayed quiet a moment.
    Bytes ReceivedAfter(const Bytes& tail) { return converter.ReceivedAfter(tail, 50ms); }

    emu::ConverterEmulator converter;
    RecordingMessages messages;
    TRXTX link{nullptr};
};

struct ReadBackCase {
    emu::SensorBytes reply;
    TKmaSettings settings;
};

TEST_F(ContactlessE2E, ReadBackDecodesTheFiveBytes) {
    const ReadBackCase cases[] = {
        {{90, 135, 1, 0x00, 0x33}, {90, 135, 1, 51}},
        {{70, 7, 0x03, 0x03, 0xB5}, {70, 7, 1, 949}},      // only bit 0 of the direction counts
        {{255, 0, 0xFE, 0xFF, 0xFF}, {255, 0, 0, 65535}},  // calibration big-endian, unsigned
        {{0, 255, 0x00, 0x01, 0x00}, {0, 255, 0, 256}},
    };
    for (const ReadBackCase& c : cases) {
        converter.SetSensorSettings(c.reply);
        converter.ClearReceived();
        const std::optional<TKmaSettings> got = QueryKmaSettings(link, 20ms);
        ASSERT_TRUE(got.has_value()) << int(c.reply[0]);
        EXPECT_EQ(*got, c.settings) << int(c.reply[0]);
        EXPECT_EQ(converter.Received(), (Bytes{'s', 'y'}));
    }
    EXPECT_TRUE(messages.Shown.isEmpty());
}

TEST_F(ContactlessE2E, ShortOrMissingReplyGivesNothingWithinTheTimeOut) {
    link.SetTimeoutMs(kSilenceMs);
    for (bool silent : {false, true}) {
        if (silent)
            converter.SetSilent(true);
        else
            converter.CutNextReply(4);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(QueryKmaSettings(link, 20ms).has_value()) << silent;
        EXPECT_LT(ElapsedMs(start), 20 + kSilenceMs + 500) << silent;
    }
    EXPECT_TRUE(messages.Shown.isEmpty());
    EXPECT_TRUE(link.ComPort->IsOpen());  // nothing reported, nothing closed
}

// Stale bytes on the line (e.g. the end of a telemetry stream) are purged before asking.
TEST_F(ContactlessE2E, ReadBackIgnoresBytesWaitingBeforeTheRequest) {
    ASSERT_EQ(link.Write("sv", 2), 2);
    // Once the converter has taken "sv" and sent all it had, the identity reply waits in the
    // input queue.
    ASSERT_TRUE(converter.WaitForReceived("sv", kPatience));
    ASSERT_TRUE(converter.WaitUntil([&] { return converter.OutputDrained(); }, kPatience));
    converter.SetSensorSettings({84, 135, 0, 0x03, 0xB5});
    const std::optional<TKmaSettings> got = QueryKmaSettings(link, 20ms);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, (TKmaSettings{84, 135, 0, 949}));
}

TEST_F(ContactlessE2E, CalibrationStoresTheSettingsAndReadsBackTheSame) {
    const TKmaSettings sent = CalibrationSettings(85, 0, true, kContactlessDeviceCode);
    EXPECT_EQ(sent, (TKmaSettings{85, 135, 1, 949}));
    ASSERT_TRUE(SendKmaCalibration(link, sent, 20ms));
    EXPECT_EQ(ReceivedAfter({85, 135, 1, 0x03, 0xB5}), (Bytes{'s', 'e', 85, 135, 1, 0x03, 0xB5}));
    EXPECT_EQ(converter.SensorSettings(), (emu::SensorBytes{85, 135, 1, 0x03, 0xB5}));

    const std::optional<TKmaSettings> back = QueryKmaSettings(link, 20ms);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, sent);
}

TEST_F(ContactlessE2E, CalibrationWithTheFullPauseStillReachesTheConverter) {
    const TKmaSettings sent = CalibrationSettings(45, 1, false, kContactlessDeviceCode);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(SendKmaCalibration(link, sent));
    EXPECT_GE(ElapsedMs(start), 190);
    ReceivedAfter({45, 135, 0, 0x00, 0x33});
    EXPECT_EQ(converter.SensorSettings(), (emu::SensorBytes{45, 135, 0, 0x00, 0x33}));
}

TEST_F(ContactlessE2E, CalibrationOnAPortNeverOpenedSendsNothing) {
    TRXTX closed(nullptr);
    EXPECT_FALSE(SendKmaCalibration(closed, CalibrationSettings(90, 0, false, 2), 1ms));
    EXPECT_TRUE(messages.Shown.isEmpty());
}

// After the link's no-answer report the port is closed while Opened stays 1: both exchanges
// fail with the port's exception for their callers to report.
TEST_F(ContactlessE2E, ExchangesOnALostPortThrow) {
    link.ComPort->Close();
    ASSERT_EQ(link.Opened, 1);
    EXPECT_THROW(QueryKmaSettings(link, 1ms), EComPort);
    EXPECT_THROW(SendKmaCalibration(link, CalibrationSettings(90, 0, false, 2), 1ms), EComPort);
}

// ---- the settings box's choices (no converter needed) ----

TEST(ContactlessChoices, NearestAngleTakesTheLaterItemOnATie) {
    const struct {
        int target;
        int index;
    } cases[] = {{70, 2}, {255, 12}, {0, 0},   {45, 0},  {52, 0}, {53, 1},
                 {60, 1}, {85, 7},   {90, 12}, {89, 11}, {-5, 0}, {1000, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(NearestAngleIndex(kKmaAngles, c.target), c.index) << c.target;
    }
    const int tie[] = {10, 20, 20, 30};
    EXPECT_EQ(NearestAngleIndex(tie, 20), 2);
    EXPECT_EQ(NearestAngleIndex(tie, 15), 2);  // 5 from 10 and from both 20s
    EXPECT_EQ(NearestAngleIndex(tie, 14), 0);
    EXPECT_EQ(NearestAngleIndex(std::span<const int>(), 50), -1);
}

TEST(ContactlessChoices, DirectionAndCalibrationItems) {
    EXPECT_EQ(DirectionItemFor(0), 1);
    EXPECT_EQ(DirectionItemFor(1), 0);
    EXPECT_EQ(DirectionItemFor(0x03), 0);
    const struct {
        int32_t calibration;
        std::optional<int> item;
    } cases[] = {{0, 0},
                 {51, 0},
                 {99, 0},
                 {100, std::nullopt},
                 {500, std::nullopt},
                 {900, std::nullopt},
                 {901, 1},
                 {949, 1},
                 {65535, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(CalibrationItemFor(c.calibration), c.item) << c.calibration;
}

TEST(ContactlessChoices, CalibrationInvertsTheDirectionOnlyForTheContactlessModel) {
    EXPECT_EQ(CalibrationSettings(80, 0, false, 2), (TKmaSettings{80, 135, 1, 51}));
    EXPECT_EQ(CalibrationSettings(80, 1, true, 2), (TKmaSettings{80, 135, 0, 949}));
    EXPECT_EQ(CalibrationSettings(80, 0, false, 0xFFFF), (TKmaSettings{80, 135, 0, 51}));
    EXPECT_EQ(CalibrationSettings(80, 1, false, 0), (TKmaSettings{80, 135, 1, 51}));
    // The read-back's item and the calibration's direction are inverses for the model.
    for (uint8_t bit : {0, 1}) {
        EXPECT_EQ(CalibrationSettings(90, DirectionItemFor(bit), false, 2).KmaDirection, bit);
    }
}

}  // namespace
