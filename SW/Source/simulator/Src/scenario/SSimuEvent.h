// SSimuEvent: one parsed line of the scenario file, kept only while CSimu builds its frame statuses.
#pragma once

#include <cstdint>

struct SSimuEvent {
    enum Kind : int32_t {
        SE_STATUS = 0,
        SE_TRAFFICLIGHT = 1,
        SE_INPUT = 2,
        SE_CAR = 3,
    };

    int32_t kind = SE_STATUS;
    int32_t time = 0;         // scenario time of the line, milliseconds
    int32_t value = 0;        // car id, light colour, input index or communication status
    int32_t kindOrState = 0;  // car kind (car line) or new input state (INPUT)
    int32_t position = 0;     // car position (car line)
    bool heading = false;     // always clear
    bool continued = false;   // the car had an earlier line
};
