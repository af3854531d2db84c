#pragma once
// The contactless angle sensor of the converter model with device code 2: its settings as the
// converter holds them, the read-back ("sy") and calibration ("se") exchanges, and the choices the
// settings box derives from the settings.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

class TRXTX;

constexpr int kContactlessDeviceCode = 2;
constexpr int kKmaRecordSize = 5;                    // angle, type, direction, calibration hi, lo
constexpr uint8_t kKmaCalibrationType = 135;         // the type byte every calibration sends
constexpr int32_t kKmaCalibrationAtMin = 51;         // calibration point at the minimum angle
constexpr int32_t kKmaCalibrationAtMax = 949;        // calibration point at the maximum angle
constexpr int32_t kKmaMinItemBelow = 100;            // a read-back below this means "Min. α"
constexpr int32_t kKmaMaxItemAbove = 900;            // a read-back above this means "Max. α"
constexpr int kKmaCalibrationSeconds = 15;           // the countdown the calibration shows
constexpr std::chrono::milliseconds kKmaPause{200};  // between a command and its next step

// The working angles the settings box offers, in item order.
inline constexpr std::array<int, 13> kKmaAngles{45, 60, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90};

struct TKmaSettings {
    uint8_t KmaAngle = 0;        // working angle in degrees
    uint8_t KmaType = 0;         // sensor type byte
    uint8_t KmaDirection = 0;    // direction bit
    int32_t KmaCalibration = 0;  // calibration point, 16 bits used
    bool operator==(const TKmaSettings&) const = default;
};

using KmaRecord = std::array<uint8_t, kKmaRecordSize>;

// The 5-byte record of "sy" and "se": the direction keeps only bit 0, the calibration is
// big-endian.
TKmaSettings DecodeKmaRecord(const KmaRecord& record);
KmaRecord EncodeKmaRecord(const TKmaSettings& settings);

// "sy": purges the port, asks, waits `pause` and reads 5 bytes. A short or missing reply gives
// nothing. A failure of the port (EComPort) reaches the caller.
std::optional<TKmaSettings> QueryKmaSettings(TRXTX& link,
                                             std::chrono::milliseconds pause = kKmaPause);

// "se", the pause, a purge, then the 5 bytes; the converter does not answer. Sends nothing and
// returns false when the port was never opened. A failure of the port reaches the caller.
bool SendKmaCalibration(TRXTX& link, const TKmaSettings& settings,
                        std::chrono::milliseconds pause = kKmaPause);

// What a calibration sends: the chosen angle, type 135, the direction (inverted for the
// contactless model) and the calibration point of the chosen end.
TKmaSettings CalibrationSettings(int angle, int directionItem, bool atMaxAngle, int deviceCode);

// The index of the angle nearest to target (a tie goes to the later one); -1 for no angles.
int NearestAngleIndex(std::span<const int> angles, int target);
// The direction item ("←" 0, "→" 1) that shows a direction bit.
int DirectionItemFor(uint8_t direction);
// The calibration item ("Min. α" 0, "Max. α" 1) a read-back selects; none between 100 and 900.
std::optional<int> CalibrationItemFor(int32_t calibration);
