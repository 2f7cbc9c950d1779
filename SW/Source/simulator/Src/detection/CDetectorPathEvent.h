// CDetectorPathEvent: one vehicle's passage over the two loops of a path detector: when each loop
// was first covered and left (frame ids and times), and the speed and length measured for it.
#pragma once

#include <cstdint>

#include "CDetectorEvent.h"

class CFrame;

class CDetectorPathEvent : public CDetectorEvent {
public:
    explicit CDetectorPathEvent(CLogicalDetector* detector) : CDetectorEvent(detector) {}

    // The first call stores the frame's time and id; later calls only log.
    void HandleL1On(const CFrame& frame);
    void HandleL2On(const CFrame& frame);
    // The same with a frame id and time of an earlier frame.
    void HandleL2On(int32_t frameId, int64_t time);
    // The first call stores the frame id and the active duration since the on time.
    void HandleL1Off(int32_t frameId, int64_t time);
    void HandleL2Off(int32_t frameId, int64_t time);

    bool GetEngineFlag() const { return engineFlag_; }
    void SetEngineFlag(bool value) { engineFlag_ = value; }
    bool IsWrongWay() const { return wrongWay_; }
    void SetWrongWay(bool value) { wrongWay_ = value; }
    int64_t GetL1OnTime() const { return l1OnTime_; }
    int64_t GetL1ActiveDuration() const { return l1ActiveDuration_; }
    int64_t GetL2OnTime() const { return l2OnTime_; }
    int64_t GetL2ActiveDuration() const { return l2ActiveDuration_; }
    int32_t GetL1OnFrame() const { return l1OnFrame_; }
    int32_t GetL1OffFrame() const { return l1OffFrame_; }
    int32_t GetL2OnFrame() const { return l2OnFrame_; }
    int32_t GetL2OffFrame() const { return l2OffFrame_; }
    int32_t GetSpeed() const { return speed_; }  // km/h
    void SetSpeed(int32_t speed) { speed_ = speed; }
    int32_t GetLength() const { return length_; }  // mm
    void SetLength(int32_t length) { length_ = length; }

private:
    const char* DetectorName() const;

    bool engineFlag_ = true;
    bool wrongWay_ = false;
    int64_t l1OnTime_ = -1;
    int64_t l1ActiveDuration_ = -1;
    int64_t l2OnTime_ = -1;
    int64_t l2ActiveDuration_ = -1;
    int32_t l1OnFrame_ = -1;
    int32_t l1OffFrame_ = -1;
    int32_t l2OnFrame_ = -1;
    int32_t l2OffFrame_ = -1;
    int32_t speed_ = -1;
    int32_t length_ = -1;
};
