// The 100 ms live tick: the dashboard record of the newest row and the autocorrection decision.
#include <algorithm>

#include "common/Numbers.h"
#include "log/Log_iat_ect_corr.h"
#include "log/Oxygensensor.h"
#include "log/Xrpm_table.h"
#include "tables/Table_iat_ect_corr.h"

namespace {

constexpr int32_t kDecisionRows = 120;  // a decision needs more rows than this
constexpr int32_t kWindowRows = 21;     // the correction window: the airflow of the last 21 rows
constexpr int kFullThrottle = 95;       // above this throttle percent every tick decides

// Column c at row r of the tail; 0 where the column does not hold that row.
int32_t At(const LogTail& tail, int c, int32_t row) {
    const std::vector<int32_t>& values = tail.Columns[c];
    const int64_t k = int64_t{row} - tail.FirstRow;
    return k >= 0 && k < static_cast<int64_t>(values.size()) ? values[k] : 0;
}

int32_t Newest(const LogTail& tail, int c) {
    return At(tail, c, tail.Rows - 1);
}

// The newest n "O2" values summed and divided by n, integer division (n is at most the rows).
int MeanO2(const LogTail& tail, int32_t n) {
    int64_t sum = 0;
    for (int32_t r = tail.Rows - n; r < tail.Rows; ++r) sum += At(tail, LogCol::O2, r);
    return static_cast<int>(sum / n);
}

// The raw code, "N", the volts rounded to two decimals, "V": 128 gives 128N2.51V.
QString ThrottleText(int raw) {
    const long double volts = static_cast<long double>(raw * 5) * (1.0L / 255);
    return QString::number(raw) + "N" + FormatGeneral(RoundHalfEvenTo(volts, 2)) + "V";
}

// Marks a tick under way; a tick that comes while one runs is skipped.
class TickGuard {
public:
    explicit TickGuard(bool& running) : running_(running) { running_ = true; }
    ~TickGuard() { running_ = false; }
    TickGuard(const TickGuard&) = delete;
    TickGuard& operator=(const TickGuard&) = delete;

private:
    bool& running_;
};

}  // namespace

void Log::TimerTick() {
    // A message box shown by a handler of this tick runs the event loop, which fires the timer.
    if (tickRunning_) return;
    TickGuard guard(tickRunning_);
    const int32_t n = AveragingRows();
    const int32_t tailRows = std::max(n, kWindowRows);
    ReadNewestRows(tailRows, tickTail_);
    if (tickTail_.Rows == 0) return;
    SendDashData(tickTail_, n);
    // Rows that arrived while the dashboard record was shown count.
    ReadNewestRows(tailRows, tickTail_);
    if (tickTail_.Rows <= kDecisionRows) return;
    SendAutocorrStep(tickTail_, n);
}

int32_t Log::AveragingRows() const {
    // An interval below one row would divide by zero: it counts as one.
    return std::max(Crossings == 0 ? live_.FastIntervalRows : live_.FineIntervalRows, 1);
}

void Log::SendDashData(const LogTail& tail, int32_t n) {
    TMsgDashData msg;
    msg.ConvOut = Newest(tail, LogCol::Converter);
    msg.Maf = Newest(tail, LogCol::Maf);
    msg.TpsRaw = Newest(tail, LogCol::Tps);
    msg.Marker = Newest(tail, LogCol::Marker);
    msg.TpsText = ThrottleText(msg.TpsRaw);
    msg.Rpm = RpmFromPeriod(Newest(tail, LogCol::RpmPeriod));
    msg.O2Mean = tail.Rows >= n ? MeanO2(tail, n) : Newest(tail, LogCol::O2);
    O2Indicator(msg.O2Mean, O2SensorType, msg.O2Gauge, msg.O2Colour, msg.O2Text, msg.O2PercentText);
    if (Table)
        Table->SetLiveValues(msg.Maf, msg.ConvOut, msg.TpsRaw, Newest(tail, LogCol::Iat),
                             Newest(tail, LogCol::Ect), Newest(tail, LogCol::IatCorrection),
                             Newest(tail, LogCol::EctCorrection));
    if (Bus) Bus->Broadcast(msg);
}

void Log::SendAutocorrStep(const LogTail& tail, int32_t n) {
    TMsgAutocorrStep msg;
    msg.MafMin = msg.MafMax = Newest(tail, LogCol::Maf);
    for (int32_t r = tail.Rows - kWindowRows; r < tail.Rows; ++r) {
        msg.MafMin = std::min(msg.MafMin, At(tail, LogCol::Maf, r));
        msg.MafMax = std::max(msg.MafMax, At(tail, LogCol::Maf, r));
    }
    Decide(tail, n, msg);
    if (Bus) Bus->Broadcast(msg);
}

void Log::Decide(const LogTail& tail, int32_t n, TMsgAutocorrStep& msg) {
    if (!live_.AutocorrOn || tail.Rows < n) {
        Crossings = 0;
        return;
    }
    unsigned crossingLimit = 1;
    if (IsForcedIdle(tail)) {
        HoldCorrection(msg, AutocorrDecision::ForcedIdle);
    } else if (HasLearnedPoint(msg.MafMin, msg.MafMax)) {
        HoldCorrection(msg, AutocorrDecision::LearnedOrDone);
    } else if (msg.MafMax - msg.MafMin > live_.MafDelta) {
        PrevMean = kNoPrevMean;
        HoldCorrection(msg, AutocorrDecision::SpreadTooLarge);
    } else if (PaceReached(tail, msg, crossingLimit)) {
        DecideStep(MeanO2(tail, n), crossingLimit, msg);
    }
}

void Log::HoldCorrection(TMsgAutocorrStep& msg, AutocorrDecision decision) {
    msg.Hold = 1;
    msg.SetDecision(decision);
    Crossings = 0;
}

bool Log::IsForcedIdle(const LogTail& tail) {
    return RpmFromPeriod(Newest(tail, LogCol::RpmPeriod)) >= live_.ForcedIdleRpm &&
           ThrottlePercent(Newest(tail, LogCol::Tps)) <= live_.ForcedIdleTps;
}

bool Log::HasLearnedPoint(int mafMin, int mafMax) const {
    if (!Table) return false;
    const int last = std::min({mafMax, kMaxCode, static_cast<int>(Table->Trained.size()) - 1});
    for (int m = std::max(mafMin, 0); m <= last; ++m)
        if (Table->Trained[m] != 0) return true;
    return false;
}

// Counts the tick toward the pace in force; true when this tick decides.
bool Log::PaceReached(const LogTail& tail, TMsgAutocorrStep& msg, unsigned& crossingLimit) {
    const bool fullThrottle = ThrottlePercent(Newest(tail, LogCol::Tps)) > kFullThrottle;
    crossingLimit = fullThrottle ? 0 : 1;
    const int fast = fullThrottle ? 1 : live_.FastIntervalTicks;
    const int fine = fullThrottle ? 1 : live_.FineIntervalTicks;
    msg.SetDecision(Crossings == 0 ? AutocorrDecision::FastPace : AutocorrDecision::FinePace);
    const int pace = Crossings == 0 ? fast : fine;
    ++TickCounter;
    if (static_cast<int64_t>(TickCounter) < pace) return false;
    TickCounter = 0;
    return true;
}

void Log::DecideStep(int mean, unsigned crossingLimit, TMsgAutocorrStep& msg) {
    const int target = live_.AutocorrTarget;
    const int prev = PrevMean;
    // s = +1 where the reading rises with a richer mixture, -1 where it falls; Toyota turns the
    // steps round.
    const int sign = TraitsOf(O2SensorType).RichReadsHigh ? 1 : -1;
    const int stepDown = live_.Toyota ? sign : -sign;
    if (target < prev && target < mean) {
        msg.Step = stepDown;
    } else if (target > mean && target != prev) {
        msg.Step = -stepDown;
    } else if (prev != 0 && prev <= target && target <= mean) {
        if (Crossings >= crossingLimit) {
            msg.Done = 1;
            msg.SetDecision(AutocorrDecision::LearnedOrDone);
            PrevMean = kNoPrevMean;
            Crossings = 0;
            return;
        }
        ++Crossings;
        msg.Step = stepDown;
    }
    PrevMean = mean;
}

int Log::ThrottlePercent(int raw) {
    if (Xrpm) return Xrpm->TpsPercent(raw);
    XrpmTable fullRange;  // without a calibrated range: 0 to 255
    return fullRange.TpsPercent(raw);
}
