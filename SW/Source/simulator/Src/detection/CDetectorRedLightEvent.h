// CDetectorRedLightEvent: a passage over a red-light detector, with whether the light was red
// (and since when) and the incidence that collects the vehicle's pictures. The event holds one
// reference to the incidence and releases it when it goes.
#pragma once

#include <cstdint>

#include "CDetectorPathEvent.h"

class CIncidenceRedLight;

class CDetectorRedLightEvent : public CDetectorPathEvent {
public:
    // Creates the incidence, stamped with the detector's unit id, Id and type.
    explicit CDetectorRedLightEvent(CLogicalDetector* detector);
    ~CDetectorRedLightEvent() override;

    void SetRedLightValues(bool red, int64_t redTime);
    bool IsRed() const { return red_; }
    int64_t GetRedTime() const { return redTime_; }  // microseconds, -1 unknown
    CIncidenceRedLight* GetIncidence() const { return incidence_; }  // borrowed

private:
    bool red_;
    int64_t redTime_;
    CIncidenceRedLight* incidence_;
};
