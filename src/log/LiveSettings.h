#pragma once
// The settings of live autocorrection: the main window takes them from its controls and hands
// them to the log as one value, at a start and whenever a control changes one of them.
#include <cstdint>

struct LiveSettings {
    int MafDelta = 10;          // largest airflow spread over the last 21 rows that may step
    uint8_t Toyota = 0;         // falling characteristic: the step changes sign
    uint8_t AutocorrOn = 0;     // live autocorrection is switched on
    int ForcedIdleRpm = 1200;   // at or above this speed, with the throttle at or below
    int ForcedIdleTps = 2;      // this percent, autocorrection holds
    int FastIntervalTicks = 2;  // 100 ms ticks per step before the first crossing of the target
    int FineIntervalTicks = 4;  // and after it
    int FastIntervalRows = 0;   // "O2" rows averaged per step before the first crossing
    int FineIntervalRows = 0;   // and after it
    int AutocorrTarget = 0;     // the "O2" value autocorrection steers to

    // An interval bar's rows; its ticks are the rows divided by 10, the remainder dropped.
    void SetFastInterval(int rows) {
        FastIntervalRows = rows;
        FastIntervalTicks = rows / 10;
    }
    void SetFineInterval(int rows) {
        FineIntervalRows = rows;
        FineIntervalTicks = rows / 10;
    }

    bool operator==(const LiveSettings&) const = default;
};
