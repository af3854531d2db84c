#include "EngineModel.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace emu {
namespace {

struct Phase {
    int frames;
    double throttle;  // raw throttle code the driver heads for
    double rpm;       // engine speed the load settles at
};

constexpr int kClosedThrottle = 20;
constexpr int kOpenThrottle = 232;

constexpr std::array<Phase, 5> kDriveCycle{{
    {300, kClosedThrottle, 850},  // idle
    {400, 150, 4500},             // accelerate
    {600, 80, 2500},              // cruise
    {300, kOpenThrottle, 6000},   // full throttle
    {400, kClosedThrottle, 900},  // decelerate with fuel cut, back to idle
}};

constexpr double kThrottleResponse = 0.08;  // share of the gap closed per frame
constexpr double kRpmResponse = 0.01;       // about one second to settle
constexpr double kLambdaResponse = 0.15;    // sensor lag of a few frames
constexpr double kCoolantRisePerFrame = 0.02;
constexpr double kColdCoolant = 60;
constexpr double kWarmCoolant = 170;
constexpr int kIntakeTemp = 105;
constexpr double kFuelCutRpm = 1200;
constexpr int kFuelCutError = -40;  // what the sensor sees with the injectors off

int ClampCode(long value) {
    return static_cast<int>(std::clamp(value, 0L, 255L));
}

// Airflow grows with speed and throttle; the meter's code grows with its square root.
int AirflowCode(double rpm, double throttle) {
    const double opening =
        std::clamp((throttle - kClosedThrottle) / (kOpenThrottle - kClosedThrottle), 0.0, 1.0);
    const double load = rpm / 6500.0 * (0.15 + 0.85 * opening);
    return ClampCode(std::lround(20 + 215 * std::sqrt(load)));
}

}  // namespace

static_assert(kDriveCycle[0].frames + kDriveCycle[1].frames + kDriveCycle[2].frames +
                  kDriveCycle[3].frames + kDriveCycle[4].frames ==
              EngineModel::kCycleFrames);

EngineModel::EngineModel(std::uint32_t seed)
    : random_(seed == 0 ? 1 : seed),
      throttle_(kClosedThrottle),
      rpm_(kDriveCycle[0].rpm),
      coolant_(kColdCoolant),
      lambda_(kNarrowbandIdeal) {}

void EngineModel::SetLambdaSensor(LambdaSensor sensor) {
    sensor_ = sensor;
    lambda_ = sensor == LambdaSensor::Narrowband ? kNarrowbandIdeal : kWidebandIdeal;
}

int EngineModel::NeededOutput(int airflow) {
    return ClampCode(airflow + 4 + airflow / 32);
}

int EngineModel::Noise() {
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    return static_cast<int>(random_ % 3) - 1;
}

void EngineModel::Advance() {
    const Phase& phase = kDriveCycle[phase_];
    throttle_ += (phase.throttle - throttle_) * kThrottleResponse;
    rpm_ += (phase.rpm - rpm_) * kRpmResponse;
    coolant_ = std::min(coolant_ + kCoolantRisePerFrame, kWarmCoolant);
    if (++framesInPhase_ == phase.frames) {
        framesInPhase_ = 0;
        phase_ = (phase_ + 1) % kDriveCycle.size();
    }
}

EngineSample EngineModel::Step() {
    Advance();
    EngineSample sample;
    sample.throttle = ClampCode(std::lround(throttle_) + Noise());
    sample.rpm = static_cast<int>(std::lround(rpm_));
    sample.airflow = ClampCode(AirflowCode(rpm_, throttle_) + Noise());
    sample.intakeTemp = kIntakeTemp + Noise();
    sample.coolantTemp = static_cast<int>(coolant_);
    sample.fuelCut = throttle_ < kClosedThrottle + 5 && rpm_ > kFuelCutRpm;
    return sample;
}

// Positive errors are rich (the converter reports more air than there is, so more fuel goes in).
int EngineModel::LambdaTarget(int mixtureError) const {
    if (sensor_ == LambdaSensor::Narrowband) {
        return static_cast<int>(std::lround(kNarrowbandIdeal + 20 * std::tanh(mixtureError / 6.0)));
    }
    const double ratio = std::clamp(14.7 - 0.25 * mixtureError, 7.35, 22.39);
    return static_cast<int>(std::lround((ratio - 7.35) / 3.008 * 51));
}

std::uint8_t EngineModel::SenseLambda(const EngineSample& sample, int converterOutput) {
    const int error =
        sample.fuelCut ? kFuelCutError : converterOutput - NeededOutput(sample.airflow);
    lambda_ += (LambdaTarget(error) - lambda_) * kLambdaResponse;
    return static_cast<std::uint8_t>(ClampCode(std::lround(lambda_) + Noise()));
}

}  // namespace emu
