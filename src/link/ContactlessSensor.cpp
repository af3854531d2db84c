/*
 * Exchanges a five-byte settings record with the converter and turns its values into choices for
 * the settings box and back. Both exchanges write a two-letter command and block the calling
 * thread for the pause, but the query then reads the record while the calibration purges and
 * writes one. CalibrationSettings prepares what a calibration sends, and the last three functions
 * touch no port.
 */
#include "link/ContactlessSensor.h"

#include <cstdlib>
#include <thread>

#include "link/Errors.h"
#include "link/Rxtx.h"

namespace {

// Writes all bytes; a write that returns fewer is a failure of the port.
void WriteAll(TRXTX& link, const void* data, int count) {
    if (link.Write(data, count) < count) throw EComPort("Short write");
}

void PurgeBoth(TRXTX& link) {
    link.ClearInOut();
    link.ClearOut();
}

}  // namespace

TKmaSettings DecodeKmaRecord(const KmaRecord& record) {
    TKmaSettings s;
    s.KmaAngle = record[0];
    s.KmaType = record[1];
    s.KmaDirection = record[2] & 1;
    // High byte first: 949 travels as 3 and 181, and 3 * 256 + 181 gives 949 again.
    s.KmaCalibration = record[3] * 256 + record[4];
    return s;
}

KmaRecord EncodeKmaRecord(const TKmaSettings& settings) {
    return {settings.KmaAngle, settings.KmaType, settings.KmaDirection,
            static_cast<uint8_t>((settings.KmaCalibration >> 8) & 0xFF),
            static_cast<uint8_t>(settings.KmaCalibration & 0xFF)};
}

std::optional<TKmaSettings> QueryKmaSettings(TRXTX& link, std::chrono::milliseconds pause) {
    PurgeBoth(link);
    WriteAll(link, "sy", 2);
    std::this_thread::sleep_for(pause);
    KmaRecord record{};
    // A partial record is dropped whole, so its zero-filled tail is never decoded as settings.
    if (link.Read(record.data(), kKmaRecordSize) < kKmaRecordSize) return std::nullopt;
    return DecodeKmaRecord(record);
}

bool SendKmaCalibration(TRXTX& link, const TKmaSettings& settings,
                        std::chrono::milliseconds pause) {
    if (!link.Opened) return false;
    WriteAll(link, "se", 2);
    std::this_thread::sleep_for(pause);
    PurgeBoth(link);
    const KmaRecord record = EncodeKmaRecord(settings);
    WriteAll(link, record.data(), kKmaRecordSize);
    return true;
}

TKmaSettings CalibrationSettings(int angle, int directionItem, bool atMaxAngle, int deviceCode) {
    TKmaSettings s;
    s.KmaAngle = static_cast<uint8_t>(angle);
    s.KmaType = kKmaCalibrationType;
    const int inverted = deviceCode == kContactlessDeviceCode ? 1 : 0;
    // With device code 2, item 0 sends bit 1, which DirectionItemFor shows as item 0 again.
    s.KmaDirection = static_cast<uint8_t>(inverted ^ (directionItem & 1));
    s.KmaCalibration = atMaxAngle ? kKmaCalibrationAtMax : kKmaCalibrationAtMin;
    return s;
}

int NearestAngleIndex(std::span<const int> angles, int target) {
    int chosen = -1;
    int smallest = 0;
    for (int i = 0; i < static_cast<int>(angles.size()); ++i) {
        const int d = std::abs(angles[i] - target);
        // The <= lets a later angle win a tie: in kKmaAngles, 70 is 10 away from both 60 and 80,
        // and index 2 (80) is returned.
        if (chosen < 0 || d <= smallest) {
            chosen = i;
            smallest = d;
        }
    }
    return chosen;
}

int DirectionItemFor(uint8_t direction) {
    return 1 - (direction & 1);
}

std::optional<int> CalibrationItemFor(int32_t calibration) {
    // The calibration points 51 and 949 select 0 and 1; exactly 100 or 900 selects nothing.
    if (calibration < kKmaMinItemBelow) return 0;
    if (calibration > kKmaMaxItemAbove) return 1;
    return std::nullopt;
}
