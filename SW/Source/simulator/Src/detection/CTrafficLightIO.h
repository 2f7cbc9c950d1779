// CTrafficLightIO: a traffic light wired to two digital inputs of the unit, one for the red lamp
// and one for the amber lamp; the detector that uses it updates it once per frame.
#pragma once

#include <cstdint>

#include "CTrafficLight.h"

class CTrafficLightIO : public CTrafficLight {
public:
    static constexpr int32_t kFirstStaticId = 100;

    CTrafficLightIO();

    bool IsIO() const override { return true; }

    // Stores the host and takes the next StaticId (100, 101, ...).
    void Initialize(IDetectorHost* host);
    // Red when the red input is on, else amber when the amber input is on, else none: true when the
    // colour changed (the bound detectors were notified).
    bool Update(bool red, bool amber, int64_t time);

    // The StaticId the next IO light takes (process-wide; tests set it).
    static void SetNextStaticId(int32_t id);

protected:
    ~CTrafficLightIO() override = default;
};
