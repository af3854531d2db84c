#include "log/Oxygensensor.h"

#include <QLocale>
#include <cmath>

#include "common/Numbers.h"

namespace {

constexpr int32_t kAzure = 0xFF8000;
constexpr int32_t kGreen = 0x00DD00;
constexpr int32_t kYellow = 0x00FFFF;
constexpr int32_t kOrange = 0x0080FF;
constexpr int32_t kRed = 0x0000FF;

// Linear wideband outputs: AFR = K1 * volts + K0.
struct WidebandLine {
    double K1;
    double K0;
};

WidebandLine LineOf(int type) {
    switch (type) {
        case 1:
            return {3.008, 7.35};
        case 3:
            return {1.996, 10};
        default:
            return {2.375, 7.3125};
    }
}

int32_t NarrowbandColour(int gauge) {
    if (gauge <= 124) return kAzure;
    if (gauge <= 199) return kGreen;
    if (gauge <= 224) return kYellow;
    return kRed;
}

int32_t WidebandColour(int gauge) {
    if (gauge <= 124) return kAzure;
    if (gauge <= 144) return kGreen;
    if (gauge <= 174) return kYellow;
    if (gauge <= 204) return kOrange;
    return kRed;
}

void WidebandTexts(int value, QString& valueText, QString& percentText) {
    if (value != 0) {
        const long double deviation = (147.0L / value - 1) * 100;
        percentText = QString::number(RoundHalfEven(deviation)) + "%";
    }
    valueText = FormatGeneral(RoundHalfEvenTo(value * static_cast<long double>(0.1), 1));
}

}  // namespace

const std::array<const char*, kO2SensorTypeCount>& O2SensorTypeNames() {
    static const std::array<const char*, kO2SensorTypeCount> names = {
        "0-1V Signal", "Innovate MTX-L", "0-5V Signal", "AEM 30-4110", "AEM 30-0300"};
    return names;
}

void FillO2SensorTypes(QStringList& list) {
    list.clear();
    for (const char* name : O2SensorTypeNames()) list.append(QString::fromLatin1(name));
}

bool IsWidebandO2(int type) {
    return type == 1 || type == 3 || type == 4;
}

int O2ToAfr10(int raw, int type) {
    if (!IsWidebandO2(type)) return raw;
    const WidebandLine line = LineOf(type);
    // Each intermediate is computed in extended precision and stored as a double.
    const double volts = static_cast<double>(raw * (1.0L / 255) * 5);
    const double afr = static_cast<double>(static_cast<long double>(line.K1) * volts + line.K0);
    return static_cast<int>(std::trunc(static_cast<long double>(afr) * 10));
}

std::array<int32_t, 256> O2ToAfr10Table(int type) {
    std::array<int32_t, 256> table{};
    for (int raw = 0; raw < 256; ++raw) table[raw] = O2ToAfr10(raw, type);
    return table;
}

void O2Indicator(int value, int type, int& gauge, int32_t& colour, QString& valueText,
                 QString& percentText) {
    if (type == 0) {
        // A 0 to 1 V sensor spans codes 0 to 51, scaled here to about 0 to 254.
        const long double d = value * static_cast<long double>(4.98);
        gauge = d > 255 ? 255 : static_cast<int>(std::trunc(d));
        colour = NarrowbandColour(gauge);
    } else if (IsWidebandO2(type)) {
        gauge = static_cast<int>(std::trunc(255 - (value - 73) * static_cast<long double>(1.7)));
        colour = WidebandColour(gauge);
    } else {
        gauge = value;
        colour = kGreen;
    }
    if (IsWidebandO2(type)) {
        WidebandTexts(value, valueText, percentText);
    } else {
        valueText = FormatGeneral(RoundHalfEvenTo(value * 5.0L / 256, 2)) + "V";
        percentText = " ";
    }
}

QString FormatGeneral(long double value) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const double v = static_cast<double>(value);
    return locale.toString(v == 0 ? 0.0 : v, 'g', 15);
}
