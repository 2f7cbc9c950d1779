// CDetectorPresenceEvent: a presence loop changed between occupied and free.
#pragma once

#include "CDetectorEvent.h"

class CDetectorPresenceEvent : public CDetectorEvent {
public:
    explicit CDetectorPresenceEvent(CLogicalDetector* detector) : CDetectorEvent(detector) {}
    bool IsOccupied() const { return occupied_; }
    void SetOccupied(bool occupied) { occupied_ = occupied; }

private:
    bool occupied_ = false;
};
