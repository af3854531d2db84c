/*
 * Serves the O2 column, the dashboard and the O2 bars from one constant table with a row per
 * sensor type, which the functions reach through TraitsOf. A raw code first goes through
 * O2ToAfr10, or through the 256 results that O2ConversionOf prepares from it. The resulting value
 * then goes to O2Indicator, which picks gauge and colour by the row's Gauge and takes both texts
 * by its Unit. No state is kept between calls, so the same type must be passed at both stages for
 * the value to be read in the right unit.
 */
#include "log/Oxygensensor.h"

#include <QLocale>
#include <array>
#include <cmath>

#include "common/Numbers.h"
#include "link/Logthread_.h"

namespace {

constexpr int32_t kAzure = 0xFF8000;
constexpr int32_t kGreen = 0x00DD00;
constexpr int32_t kYellow = 0x00FFFF;
constexpr int32_t kOrange = 0x0080FF;
constexpr int32_t kRed = 0x0000FF;
constexpr int kStoichAfr10 = 147;  // 14.7:1, the air-fuel ratio times ten

using enum LambdaUnit;

// None first, then the list in index order; the rows are counted, not padded.
constexpr auto kTraits = std::to_array<LambdaTraits>({
    {"", RawCode, 0, 0, LambdaGauge::Direct, false, 255, 147, Afr10},
    {"0-1V Signal", RawCode, 0, 0, LambdaGauge::ZeroToOneVolt, true, 51, 26, RawCode},
    {"Innovate MTX-L", Afr10, 3.008, 7.35, LambdaGauge::Afr, false, 255, 147, Afr10},
    {"0-5V Signal", RawCode, 0, 0, LambdaGauge::Direct, false, 255, 128, RawCode},
    {"AEM 30-4110", Afr10, 1.996, 10, LambdaGauge::Afr, false, 255, 147, Afr10},
    {"AEM 30-0300", Afr10, 2.375, 7.3125, LambdaGauge::Afr, false, 255, 147, Afr10},
});
// Catches a missing row, not a misplaced one: rows must stand in enum order, shifted by one for
// None.
static_assert(kTraits.size() == kO2SensorTypeCount + 1, "a row for None and for each sensor type");

// Limits are inclusive gauge positions, not codes: code 25 scales to 124 and is azure, code 26 to
// 129 and is green.
int32_t ZeroToOneVoltColour(int gauge) {
    if (gauge <= 124) return kAzure;
    if (gauge <= 199) return kGreen;
    if (gauge <= 224) return kYellow;
    return kRed;
}

// The gauge falls as the ratio rises, so azure is the lean end and red the rich end. Green covers
// values 138 to 149, around 14.7.
int32_t AfrColour(int gauge) {
    if (gauge <= 124) return kAzure;
    if (gauge <= 144) return kGreen;
    if (gauge <= 174) return kYellow;
    if (gauge <= 204) return kOrange;
    return kRed;
}

}  // namespace

LambdaSensor LambdaSensorAt(int index) {
    return index >= 0 && index < kO2SensorTypeCount ? static_cast<LambdaSensor>(index)
                                                    : LambdaSensor::None;
}

int32_t LambdaSensorIndex(LambdaSensor type) {
    return static_cast<int32_t>(type);
}

const LambdaTraits& TraitsOf(LambdaSensor type) {
    const int index = LambdaSensorIndex(type);
    // The shift by one puts None (-1) on row 0, and an enum value cast from an index outside the
    // list lands there too instead of reading past the table.
    return kTraits[index >= 0 && index < kO2SensorTypeCount ? index + 1 : 0];
}

void FillO2SensorTypes(QStringList& list) {
    list.clear();
    for (int i = 0; i < kO2SensorTypeCount; ++i)
        list.append(QString::fromLatin1(TraitsOf(static_cast<LambdaSensor>(i)).Name));
}

int O2ToAfr10(int raw, LambdaSensor type) {
    const LambdaTraits& traits = TraitsOf(type);
    if (traits.Unit == RawCode) return raw;
    // Each intermediate is computed in extended precision and stored as a double.
    const double volts = static_cast<double>(raw * (1.0L / 255) * 5);
    const double afr = static_cast<double>(static_cast<long double>(traits.K1) * volts + traits.K0);
    // Cut off, not rounded: code 255 of the AEM 30-4110 is 5 V, 1.996 * 5 + 10 = 19.98, stored as
    // 199.
    return static_cast<int>(std::trunc(static_cast<long double>(afr) * 10));
}

O2Conversion O2ConversionOf(LambdaSensor type) {
    O2Conversion conversion;
    conversion.O2SensorType = LambdaSensorIndex(type);
    for (int raw = 0; raw < 256; ++raw) conversion.Values[raw] = O2ToAfr10(raw, type);
    return conversion;
}

void O2Indicator(int value, LambdaSensor type, int& gauge, int32_t& colour, QString& valueText,
                 QString& percentText) {
    const LambdaTraits& traits = TraitsOf(type);
    switch (traits.Gauge) {
        case LambdaGauge::ZeroToOneVolt: {
            // A 0 to 1 V sensor spans codes 0 to 51, scaled here to about 0 to 254.
            const long double d = value * static_cast<long double>(4.98);
            // Codes from 52 up would pass the end of the gauge (52 gives 258.96) and are held at
            // 255.
            gauge = d > 255 ? 255 : static_cast<int>(std::trunc(d));
            colour = ZeroToOneVoltColour(gauge);
            break;
        }
        case LambdaGauge::Afr:
            // Maps 73 to 255 and 223 to 0, the lowest and highest values O2ToAfr10 yields for the
            // Innovate MTX-L.
            gauge =
                static_cast<int>(std::trunc(255 - (value - 73) * static_cast<long double>(1.7)));
            colour = AfrColour(gauge);
            break;
        case LambdaGauge::Direct:
            gauge = value;
            colour = kGreen;
            break;
    }
    if (const std::optional<QString> percent = O2PercentText(value, traits.Unit))
        percentText = *percent;
    valueText = O2ValueText(value, traits.Unit, true);
}

QString O2ValueText(int value, LambdaUnit unit, bool withVolt) {
    if (unit == Afr10)
        return FormatGeneral(RoundHalfEvenTo(value * static_cast<long double>(0.1), 1));
    // Divides by 256, where O2ToAfr10 divides by 255, so code 255 reads 4.98V here.
    const QString volts = FormatGeneral(RoundHalfEvenTo(value * 5.0L / 256, 2));
    return withVolt ? volts + "V" : volts;
}

std::optional<QString> O2PercentText(int value, LambdaUnit unit) {
    if (unit == RawCode) return QStringLiteral(" ");
    // Zero would be a division by zero below.
    if (value == 0) return std::nullopt;
    // Positive means richer than 14.7: a value of 130 gives 13%, 160 gives -8%.
    const long double deviation = (static_cast<long double>(kStoichAfr10) / value - 1) * 100;
    return QString::number(RoundHalfEven(deviation)) + "%";
}
