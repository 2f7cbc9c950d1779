// CConfigTrafficLight: an editable traffic light of a unit's configuration (unit id, Id, lamps), a
// detached copy made for the application. Reference counted: count 1 when made, held by whoever
// obtained it; the Release that brings it to 0 deletes it with its lamps.
#pragma once

#include <cstdint>

#include "CTrafficLightData.h"
#include "aSyncRefCounter.h"

class CConfigTrafficLight final : public CTrafficLightData, public aSyncRefCounter {
public:
    // Unit id -1, Id -1, no lamps.
    CConfigTrafficLight();

    // Appends a lamp; false when it already holds the 5 lamps a unit receives, or on no memory.
    bool CreateLight(int32_t x, int32_t y, int32_t radius, int32_t type);

private:
    ~CConfigTrafficLight() override;
};
