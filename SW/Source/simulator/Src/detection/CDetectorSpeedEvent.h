// CDetectorSpeedEvent: a passage over a speed detector.
#pragma once

#include "CDetectorPathEvent.h"

class CDetectorSpeedEvent : public CDetectorPathEvent {
public:
    explicit CDetectorSpeedEvent(CLogicalDetector* detector) : CDetectorPathEvent(detector) {}
};
