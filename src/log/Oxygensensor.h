#pragma once
// The lambda sensor types and everything that depends on the type: the list texts, the range
// and default of the O2 bars, the polarity of the reading, the code-to-AFR conversion of the
// log's "O2" column and the dashboard indication of an "O2" value with its texts.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "common/Numbers.h"

struct O2Conversion;

// The sensor types by their index in the list that ComboBoxO2 shows. A new type goes last, raises
// kO2SensorTypeCount (checked against the last type below) and takes a row in the traits table
// (Oxygensensor.cpp, whose rows are checked against the count).
enum class LambdaSensor : int32_t {
    None = -1,           // an index outside the list: no item chosen
    ZeroToOneVolt = 0,   // "0-1V Signal"
    InnovateMtxL = 1,    // "Innovate MTX-L"
    ZeroToFiveVolt = 2,  // "0-5V Signal"
    Aem30_4110 = 3,      // "AEM 30-4110"
    Aem30_0300 = 4,      // "AEM 30-0300"
};
constexpr int kO2SensorTypeCount = 5;
static_assert(static_cast<int>(LambdaSensor::Aem30_0300) + 1 == kO2SensorTypeCount,
              "kO2SensorTypeCount counts the sensor types up to the last one");

// The type at a list index (None outside the list), and the index of a type.
LambdaSensor LambdaSensorAt(int index);
int32_t LambdaSensorIndex(LambdaSensor type);

// What an "O2" value stands for: the raw code (shown as volts) or the air-fuel ratio times ten.
enum class LambdaUnit { RawCode, Afr10 };
// How the dashboard gauge and its colour follow an "O2" value.
enum class LambdaGauge { ZeroToOneVolt, Afr, Direct };

struct LambdaTraits {
    const char* Name;  // the list's item text
    LambdaUnit Unit;   // of the "O2" column and the dashboard texts
    double K1;         // wideband line: AFR = K1 * volts + K0
    double K0;
    LambdaGauge Gauge;
    bool RichReadsHigh;    // the reading rises with a richer mixture (else it falls)
    int BarMaximum;        // of the O2 reference and target bars, whose minimum is 0
    int DefaultReference;  // the reference value the bars take when the type is chosen
    LambdaUnit BarUnit;    // of the bars' texts
};

// The traits of a type. None takes the AFR controllers' bars, as every index but 0 and 2 does,
// while its "O2" values stay raw codes.
const LambdaTraits& TraitsOf(LambdaSensor type);

// Clears the list and adds the five sensor type texts in index order.
void FillO2SensorTypes(QStringList& list);

// The "O2" column value for one frame's lambda code.
int O2ToAfr10(int raw, LambdaSensor type);
// O2ToAfr10 for every code 0 to 255 of one type: the telemetry thread's per-frame lookup.
O2Conversion O2ConversionOf(LambdaSensor type);

// The dashboard indication of an "O2" value: gauge position, TColor (0x00BBGGRR) and two texts.
// A wideband value of 0 leaves percentText as the caller had it.
void O2Indicator(int value, LambdaSensor type, int& gauge, int32_t& colour, QString& valueText,
                 QString& percentText);

// An "O2" value as text: volts with two decimals ("V" appended when withVolt), or the air-fuel
// ratio with one.
QString O2ValueText(int value, LambdaUnit unit, bool withVolt);
// The mixture text beside it: " " for volts; for an air-fuel ratio its deviation from 14.7 in
// whole percent with "%", or none for a value of 0.
std::optional<QString> O2PercentText(int value, LambdaUnit unit);
