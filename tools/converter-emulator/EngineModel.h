#pragma once

#include <cstddef>
#include <cstdint>

namespace emu {

// The lambda sensor wired to the modelled engine.
enum class LambdaSensor {
    Narrowband,  // 0-1 V: rich reads high (about 0.9 V), lean low (about 0.1 V)
    Wideband,    // linear 0-5 V over air-fuel ratio 7.35 to 22.39: rich reads low
};

// What the engine shows the converter during one frame time.
struct EngineSample {
    int throttle = 0;      // raw throttle code
    int rpm = 0;           // engine speed
    int airflow = 0;       // airflow code going into the converter
    int intakeTemp = 0;    // intake-air temperature code
    int coolantTemp = 0;   // coolant temperature code
    bool fuelCut = false;  // closed throttle well above idle: no fuel, the sensor reads lean
};

// A small deterministic engine driven round a fixed cycle: idle, accelerate, cruise, full
// throttle, decelerate, and again. One Step() is one telemetry frame (about 10 ms).
class EngineModel {
public:
    explicit EngineModel(std::uint32_t seed = 1);

    EngineSample Step();

    // The lambda code the sensor reports while the converter sends `converterOutput` for
    // `sample`. The reading lags the mixture by a few frames, as a real sensor does.
    std::uint8_t SenseLambda(const EngineSample& sample, int converterOutput);

    void SetLambdaSensor(LambdaSensor sensor);

    // The converter output at which the engine runs at its ideal mixture, per airflow code:
    // a little above the 1:1 table, so a fresh converter runs lean and wants tuning upward.
    static int NeededOutput(int airflow);

    // Lambda codes at the ideal mixture.
    static constexpr int kNarrowbandIdeal = 26;  // about 0.5 V
    static constexpr int kWidebandIdeal = 125;   // air-fuel ratio 14.7

    static constexpr std::size_t kCycleFrames = 2000;  // frames in one whole drive cycle

private:
    int Noise();  // -1, 0 or +1
    void Advance();
    int LambdaTarget(int mixtureError) const;

    std::uint32_t random_;
    LambdaSensor sensor_ = LambdaSensor::Narrowband;
    std::size_t phase_ = 0;
    int framesInPhase_ = 0;
    double throttle_;
    double rpm_;
    double coolant_;
    double lambda_;
};

}  // namespace emu
