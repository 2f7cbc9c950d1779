// CDetectorQueueEvent: a queue detector's level changed.
#pragma once

#include <cstdint>

#include "CDetectorEvent.h"

class CDetectorQueueEvent : public CDetectorEvent {
public:
    explicit CDetectorQueueEvent(CLogicalDetector* detector) : CDetectorEvent(detector) {}
    int32_t GetLevel() const { return level_; }
    void SetLevel(int32_t level) { level_ = level; }

private:
    // Stays -1 until SetLevel is called; no range is checked here, so a reader must expect -1.
    int32_t level_ = -1;
};
