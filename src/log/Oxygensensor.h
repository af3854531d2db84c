#pragma once
// Lambda sensor types and their conversions: the code-to-AFR value that goes into the log's "O2"
// column, and the dashboard indication of an "O2" value.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

constexpr int kO2SensorTypeCount = 5;

// The item texts of the sensor types, in index order.
const std::array<const char*, kO2SensorTypeCount>& O2SensorTypeNames();
// Clears the list and adds the five sensor type texts in index order.
void FillO2SensorTypes(QStringList& list);

// Types 1, 3 and 4 are wideband controllers whose "O2" value is the air-fuel ratio times ten.
bool IsWidebandO2(int type);

// The "O2" column value for one frame's lambda code.
int O2ToAfr10(int raw, int type);
// O2ToAfr10 for every code 0 to 255 of one type (the telemetry thread's per-frame lookup).
std::array<int32_t, 256> O2ToAfr10Table(int type);

// The dashboard indication of an "O2" value: gauge position, TColor (0x00BBGGRR) and two texts.
// A wideband value of 0 leaves percentText as the caller had it.
void O2Indicator(int value, int type, int& gauge, int32_t& colour, QString& valueText,
                 QString& percentText);

// A number in the shortest general form (up to 15 significant digits) with the user's decimal
// separator.
QString FormatGeneral(long double value);
