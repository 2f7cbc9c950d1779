// CTrafficLightOptical: a traffic light whose colour the simulated engine reads from the camera
// frame; the unit's light collection holds these only.
#pragma once

#include <cstdint>

#include "CTrafficLight.h"

class CFrame;

class CTrafficLightOptical : public CTrafficLight {
public:
    CTrafficLightOptical();

    bool IsIO() const override { return false; }

    // Stores the host and the StaticId the unit chose and fills the record part from the version-1
    // traffic-light record (40 bytes). False, with an Error line, for a short record.
    bool Initialize(IDetectorHost* host, const uint8_t* record, size_t size, int32_t staticId);
    // The colour c seen at time (µs) in frame frameId: true when it changed (the bound detectors
    // were notified).
    bool Update(int32_t colour, int64_t time, int32_t frameId);
    // Update from the frame's colour word of light StaticId (1..3); a light whose StaticId names no
    // colour word is left alone (false).
    bool UpdateFromFrame(const CFrame& frame);

protected:
    ~CTrafficLightOptical() override = default;
};
