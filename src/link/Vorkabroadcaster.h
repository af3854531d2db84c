#pragma once
// The message bus between the main window, the serial link and the log, and its records.
#include <QString>
#include <cstdint>
#include <vector>

constexpr uint32_t MSG_LOG_START = 0x8003;
constexpr uint32_t MSG_LOG_STOP = 0x8004;
constexpr uint32_t MSG_SET_COM_PORT = 0x8005;
constexpr uint32_t MSG_DASH_DATA = 0x8006;
constexpr uint32_t MSG_AUTOCORR_STEP = 0x8007;
constexpr uint32_t MSG_PICK_TABLE_POINT = 0x8009;

// Every record starts with its id; a subscriber casts by the id it knows.
struct TMsgBase {
    uint32_t Msg = 0;
};

struct TMsgLogStart : TMsgBase {
    TMsgLogStart() { Msg = MSG_LOG_START; }
    int32_t O2SensorType = 0;
};

struct TMsgLogStop : TMsgBase {
    TMsgLogStop() { Msg = MSG_LOG_STOP; }
};

struct TMsgSetComPort : TMsgBase {
    TMsgSetComPort() { Msg = MSG_SET_COM_PORT; }
    QString Port;
};

struct TMsgDashData : TMsgBase {
    TMsgDashData() { Msg = MSG_DASH_DATA; }
    int32_t ConvOut = 0;
    int32_t Maf = 0;
    int32_t TpsRaw = 0;
    int32_t Marker = 0;
    QString TpsText;
    int32_t Rpm = 0;
    int32_t O2Mean = 0;
    QString O2Text;
    QString O2PercentText;
    int32_t O2Colour = 0;
    int32_t O2Gauge = 0;
};

// The state of live autocorrection that one tick decides.
enum class AutocorrDecision : uint8_t {
    NoDecision,      // autocorrection off, or too few rows to average
    ForcedIdle,      // hold
    LearnedOrDone,   // learned points in the window: hold; or the correction is done
    SpreadTooLarge,  // the window's airflow spread is too large: hold
    FastPace,        // stepping before the first target crossing
    FinePace,        // stepping after it
};

// The TColor (0x00BBGGRR) that tells a decision on the bus.
constexpr int32_t AutocorrColour(AutocorrDecision decision) {
    switch (decision) {
        case AutocorrDecision::ForcedIdle:
            return 0xF0CAA6;  // sky blue
        case AutocorrDecision::LearnedOrDone:
            return 0x808080;  // grey
        case AutocorrDecision::SpreadTooLarge:
            return 0x0000FF;  // red
        case AutocorrDecision::FastPace:
            return 0x008000;  // green
        case AutocorrDecision::FinePace:
            return 0x00FF00;  // lime
        case AutocorrDecision::NoDecision:
            break;
    }
    return 0x6CF0ED;  // pale yellow
}

struct TMsgAutocorrStep : TMsgBase {
    TMsgAutocorrStep() { Msg = MSG_AUTOCORR_STEP; }
    int32_t MafMin = 0;
    int32_t MafMax = 0;
    int32_t Step = 0;
    uint8_t Done = 0;
    int32_t Colour = AutocorrColour(AutocorrDecision::NoDecision);
    uint8_t Hold = 0;
    // What Colour tells; the window shows and sounds this.
    AutocorrDecision Decision = AutocorrDecision::NoDecision;

    // The decision with the colour that tells it.
    void SetDecision(AutocorrDecision decision) {
        Decision = decision;
        Colour = AutocorrColour(decision);
    }
};

struct TMsgPickTablePoint : TMsgBase {
    TMsgPickTablePoint() { Msg = MSG_PICK_TABLE_POINT; }
    uint8_t Cleared = 0;
    int32_t Index = 0;
    int32_t Dy = 0;
};

// A bus subscriber handles the ids it knows and passes the rest to this default, which ignores
// them.
class TSubscriber {
public:
    virtual ~TSubscriber() = default;
    virtual void Dispatch(const TMsgBase& msg) { (void)msg; }
};

class TVorkaBroadcaster {
public:
    TVorkaBroadcaster() = default;
    TVorkaBroadcaster(const TVorkaBroadcaster&) = delete;
    TVorkaBroadcaster& operator=(const TVorkaBroadcaster&) = delete;

    void Subscribe(TSubscriber* subscriber);
    // Hands the record to every subscriber in subscription order, synchronously; an exception
    // from a handler ends the delivery and reaches the caller.
    void Broadcast(const TMsgBase& msg);

    std::vector<TSubscriber*> Subscribers;
    const TMsgBase* CurrentMessage = nullptr;
};
