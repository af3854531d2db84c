/*
 * Checks the conversions between logged codes and what the log shows: oxygen sensor codes to AFR x
 * 10, those values to gauge, colour and texts, throttle codes to percent, and ignition periods to
 * rpm. Sensor types enter as list indexes, which LambdaSensorAt turns into the enum value the
 * conversions take. Expected values are literals placed at borders and exact halves, so a change
 * from truncating to rounding, or in how halves round, fails a case. The throttle tests also
 * depend on state: XrpmTable keeps its range between calls, and a percent call can set it.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "link/Logthread_.h"
#include "log/Log_iat_ect_corr.h"
#include "log/Oxygensensor.h"
#include "log/Xrpm_table.h"

namespace {

// The order is part of the contract: a type's position here is the index that LambdaSensorAt
// takes, so moving an entry would change the meaning of a stored index. The list starts with one
// item, so that appending instead of replacing fails.
TEST(O2SensorTypes, FillReplacesTheListWithTheFiveTypesInOrder) {
    QStringList list{"design-time text"};
    FillO2SensorTypes(list);
    EXPECT_EQ(list, (QStringList{"0-1V Signal", "Innovate MTX-L", "0-5V Signal", "AEM 30-4110",
                                 "AEM 30-0300"}));
}

// Types 0 and 2 pass the code through. For the others the result is AFR x 10, cut and not rounded:
// type 1 runs from 7.35 at code 0 to 22.39 at 255, so code 128 lies near 14.9 and a fraction below
// it, which gives 148.
TEST(O2ToAfr10, RawTypesKeepTheCodeAndWidebandTypesTruncateTheirLine) {
    for (int raw = 0; raw < 256; ++raw) {
        EXPECT_EQ(O2ToAfr10(raw, LambdaSensor::ZeroToOneVolt), raw);
        EXPECT_EQ(O2ToAfr10(raw, LambdaSensor::ZeroToFiveVolt), raw);
    }
    struct Case {
        int type, at0, at128, at255;
    } cases[] = {{1, 73, 148, 223}, {3, 100, 150, 199}, {4, 73, 132, 191}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const LambdaSensor type = LambdaSensorAt(c.type);
        EXPECT_EQ(O2ToAfr10(0, type), c.at0);  // 7.35 x 10 gives 73, not 74
        EXPECT_EQ(O2ToAfr10(128, type), c.at128);
        EXPECT_EQ(O2ToAfr10(255, type), c.at255);  // 22.39 x 10 gives 223
        const O2Conversion conversion = O2ConversionOf(type);
        EXPECT_EQ(conversion.O2SensorType, c.type);
        const auto& table = conversion.Values;
        // The prepared table and the function must agree for every code, or values taken from the
        // one would differ from those of the other.
        for (int raw = 0; raw < 256; ++raw) ASSERT_EQ(table[raw], O2ToAfr10(raw, type));
        // The line rises with the code.
        for (int raw = 1; raw < 256; ++raw) ASSERT_GE(table[raw], table[raw - 1]);
    }
}

// An index outside the list (a state file's foreign byte leaves the list with no item chosen):
// the bars take the AFR controllers' range and texts, while the "O2" values stay raw codes shown
// as volts with a plain gauge, and the reading counts as falling with richness.
TEST(O2SensorTypes, AnIndexOutsideTheListKeepsRawCodesUnderAfrBars) {
    for (int index : {-1, 5, 255}) EXPECT_EQ(LambdaSensorAt(index), LambdaSensor::None) << index;
    EXPECT_EQ(LambdaSensorIndex(LambdaSensor::None), -1);
    const LambdaTraits& none = TraitsOf(LambdaSensor::None);
    EXPECT_EQ(none.BarMaximum, 255);
    EXPECT_EQ(none.DefaultReference, 147);
    EXPECT_EQ(none.BarUnit, LambdaUnit::Afr10);
    EXPECT_FALSE(none.RichReadsHigh);
    for (int raw : {0, 128, 255}) EXPECT_EQ(O2ToAfr10(raw, LambdaSensor::None), raw);
    int gauge = 0;
    int32_t colour = 0;
    // Starts with a marker to show that the percent text is overwritten with a space here, not
    // left alone.
    QString valueText, percentText = "kept";
    O2Indicator(128, LambdaSensor::None, gauge, colour, valueText, percentText);
    EXPECT_EQ(gauge, 128);
    EXPECT_EQ(colour, 0x00DD00);
    EXPECT_EQ(valueText, "2.5V");
    EXPECT_EQ(percentText, " ");
}

// For the wideband types the value is AFR x 10, for the others the raw code. The expected gauge
// may lie outside 0 to 255, as the wideband formula isn't clamped.
struct IndicatorCase {
    int value, type, gauge;
    int32_t colour;
};

// The colour borders differ by family: a gauge of 199 is still green for type 0, while type 1 has
// left green at 146. Truncation shows at value 51 of type 0, where 253.98 gives 253, and at 224 of
// type 1, where -1.7 gives -1 and not -2.
TEST(O2Indicator, GaugeAndColourAtTheirBorders) {
    const IndicatorCase cases[] = {
        // Narrowband: value x 4.98, capped at 255.
        {25, 0, 124, 0xFF8000},
        {26, 0, 129, 0x00DD00},
        {40, 0, 199, 0x00DD00},
        {41, 0, 204, 0x00FFFF},
        {45, 0, 224, 0x00FFFF},
        {46, 0, 229, 0x0000FF},
        {51, 0, 253, 0x0000FF},
        {52, 0, 255, 0x0000FF},
        {200, 0, 255, 0x0000FF},
        {0, 0, 0, 0xFF8000},
        // Wideband: 255 - (value - 73) x 1.7 truncated toward zero, no clamping.
        {147, 1, 129, 0x00DD00},
        {150, 3, 124, 0xFF8000},
        {149, 4, 125, 0x00DD00},
        {138, 1, 144, 0x00DD00},
        {137, 1, 146, 0x00FFFF},
        {120, 1, 175, 0x0080FF},
        {102, 1, 205, 0x0000FF},
        {224, 1, -1, 0xFF8000},
        {73, 1, 255, 0x0000FF},
        {0, 1, 379, 0x0000FF},
        // Any 0-5 V signal: the value itself, always green.
        {0, 2, 0, 0x00DD00},
        {200, 2, 200, 0x00DD00},
        {255, 2, 255, 0x00DD00}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << " type " << c.type);
        // A start value that no case expects, since -1 is a real result.
        int gauge = -999;
        int32_t colour = 0;
        QString valueText, percentText;
        O2Indicator(c.value, LambdaSensorAt(c.type), gauge, colour, valueText, percentText);
        EXPECT_EQ(gauge, c.gauge);
        EXPECT_EQ(colour, c.colour);
    }
}

// Volt texts fit code x 5 / 256: 51 gives 0.996, shown as "1V", and 255 gives "4.98V". The
// wideband percent is 147 / value - 1, so 130 gives 13% and 160 gives -8%. At value 0 there is no
// quotient, and the caller's percent text stays as it was.
TEST(O2Indicator, Texts) {
    struct Case {
        int value, type;
        QString valueText, percentText;
    } cases[] = {
        {51, 0, "1V", " "},    {128, 0, "2.5V", " "},  {255, 2, "4.98V", " "},
        {0, 2, "0V", " "},     {147, 1, "14.7", "0%"}, {130, 3, "13", "13%"},
        {160, 4, "16", "-8%"}, {0, 1, "0", "kept"},    {223, 1, "22.3", "-34%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << " type " << c.type);
        int gauge;
        int32_t colour;
        QString valueText = "old", percentText = "kept";
        O2Indicator(c.value, LambdaSensorAt(c.type), gauge, colour, valueText, percentText);
        EXPECT_EQ(valueText, c.valueText);
        EXPECT_EQ(percentText, c.percentText);
    }
}

// 168 gives -12.5, which goes to -12, and 1176 gives -87.5, which goes to -88; rounding halves
// away from zero would fail the first, truncation the second. 140 is a plain case, exactly 5%.
TEST(O2Indicator, PercentRoundsHalvesToEven) {
    // Exact halves: 147 / 168 = 0.875, 147 / 392 = 0.375, 147 / 1176 = 0.125.
    struct Case {
        int value;
        QString text;
    } cases[] = {{140, "5%"}, {168, "-12%"}, {392, "-62%"}, {1176, "-88%"}};
    for (const auto& c : cases) {
        int gauge;
        int32_t colour;
        QString valueText, percentText;
        O2Indicator(c.value, LambdaSensor::InnovateMtxL, gauge, colour, valueText, percentText);
        EXPECT_EQ(percentText, c.text) << c.value;
    }
}

TEST(XrpmTable, PercentOfTheFullRangeAfterAnEqualPair) {
    XrpmTable xrpm;  // a fresh window: 0 and 0
    // With equal limits there is no span to divide by, so this call first sets the range to 0 and
    // 255 and then converts: 128 / 255 is 50.2%. The cases below rely on the range it leaves
    // behind.
    EXPECT_EQ(xrpm.TpsPercent(128), 50);
    EXPECT_EQ(xrpm.TpsMin, 0);
    EXPECT_EQ(xrpm.TpsMax, 255);
    const std::pair<int, int> cases[] = {{0, 0},    {2, 1},     {5, 2},     {128, 50}, {242, 95},
                                         {245, 96}, {255, 100}, {300, 100}, {-5, 0}};
    for (auto [raw, percent] : cases) EXPECT_EQ(xrpm.TpsPercent(raw), percent) << raw;
}

// Codes outside the range are held at 0 or 100 percent. Unlike an equal pair, a reversed one is
// kept as it stands, so the limits are compared again after the call.
TEST(XrpmTable, PercentWithinCalibratedAndOddRanges) {
    struct Case {
        int min, max, raw, percent;
    } cases[] = {
        {20, 220, 10, 0},    {20, 220, 20, 0},    {20, 220, 120, 50},
        {20, 220, 220, 100}, {20, 220, 240, 100}, {0, 200, 1, 0},     // q = 0.5: halves to even
        {0, 200, 3, 2},                                               // q = 1.5
        {0, 200, 5, 2},                                               // q = 2.5
        {200, 20, 0, 0},     {200, 20, 100, 0},   {200, 20, 255, 0},  // reversed: always 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " raw " << c.raw);
        XrpmTable xrpm;
        xrpm.TpsMin = c.min;
        xrpm.TpsMax = c.max;
        EXPECT_EQ(xrpm.TpsPercent(c.raw), c.percent);
        EXPECT_EQ(xrpm.TpsMin, c.min);
        EXPECT_EQ(xrpm.TpsMax, c.max);
    }
}

// Each limit takes two bytes, high byte first and the minimum before the maximum: 300 is 01 2c and
// 12 is 00 0c.
TEST(XrpmTable, RangeRoundTripsBigEndianAndAShortStreamChangesNothing) {
    XrpmTable xrpm;
    xrpm.TpsMin = 300;
    xrpm.TpsMax = 12;
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(xrpm.SaveTpsRange(out));
    EXPECT_EQ(bytes, QByteArray::fromHex("012c000c"));

    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    XrpmTable loaded;
    ASSERT_TRUE(loaded.LoadTpsRange(in));
    EXPECT_EQ(loaded.TpsMin, 300);
    EXPECT_EQ(loaded.TpsMax, 12);

    // Three bytes hold a whole minimum but half a maximum. Both must be read before either is
    // stored, or the minimum would become 65535 beside the old maximum.
    QByteArray cut = QByteArray::fromHex("ffff00");
    QBuffer shortIn(&cut);
    shortIn.open(QIODevice::ReadOnly);
    EXPECT_FALSE(loaded.LoadTpsRange(shortIn));
    EXPECT_EQ(loaded.TpsMin, 300);
    EXPECT_EQ(loaded.TpsMax, 12);

    XrpmTable fresh;
    // The percent call replaces the fresh equal pair, so 0 and 255 are what gets saved.
    fresh.TpsPercent(0);
    QByteArray freshBytes;
    QBuffer freshOut(&freshBytes);
    freshOut.open(QIODevice::WriteOnly);
    fresh.SaveTpsRange(freshOut);
    EXPECT_EQ(freshBytes, QByteArray::fromHex("000000ff"));
}

// The cases fit 1500000 / period: 64 gives 23437.5, which goes up to the even 23438, and 192 gives
// 7812.5, which goes down to 7812. Period 0 can't be divided by and yields 1, below the 23 of
// period 65535.
TEST(RpmFromPeriod, RoundsHalvesToEvenAndTakesZeroAsTheLongestPeriod) {
    const std::pair<int, int> cases[] = {{0, 1},      {1500, 1000}, {64, 23438}, {192, 7812},
                                         {65535, 23}, {1, 1500000}, {1000, 1500}};
    for (auto [period, rpm] : cases) EXPECT_EQ(RpmFromPeriod(period), rpm) << period;
}

}  // namespace
