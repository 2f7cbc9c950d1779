// CDetectorEvent: one observation of a detector's frame handler on its way to real-time
// information; the kinds carry what their detector observed. The event time is stamped by
// CLogicalDetector::HandleInfoChange.
#pragma once

#include <cstdint>

class CLogicalDetector;

class CDetectorEvent {
public:
    explicit CDetectorEvent(CLogicalDetector* detector) : detector_(detector) {}
    CDetectorEvent(const CDetectorEvent&) = delete;
    CDetectorEvent& operator=(const CDetectorEvent&) = delete;
    virtual ~CDetectorEvent() = default;

    CLogicalDetector* GetDetector() const { return detector_; }
    int64_t GetTime() const { return time_; }  // microseconds since the epoch
    void SetTime(int64_t time) { time_ = time; }

private:
    CLogicalDetector* detector_;  // borrowed
    int64_t time_ = -1;
};
