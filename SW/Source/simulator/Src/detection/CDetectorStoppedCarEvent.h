// CDetectorStoppedCarEvent: a vehicle standing on a stopped-car detector: when it stopped, how
// long it stood once it moved on, and the incidence that collects its pictures. The event holds
// one reference to the incidence and releases it when it goes.
#pragma once

#include <cstdint>

#include "CDetectorEvent.h"

class CIncidenceStoppedCar;

class CDetectorStoppedCarEvent : public CDetectorEvent {
public:
    // Creates the incidence, stamped with the detector's unit id, Id and type.
    explicit CDetectorStoppedCarEvent(CLogicalDetector* detector);
    ~CDetectorStoppedCarEvent() override;

    bool GetEngineFlag() const { return engineFlag_; }
    void SetEngineFlag(bool value) { engineFlag_ = value; }
    int64_t GetStopStart() const { return stopStart_; }  // microseconds, -1 unset
    void SetStopStart(int64_t time) { stopStart_ = time; }
    // Total stopped time = (time - stop start) / 1000 ms, -1 without a stop start.
    void SetStopTime(int64_t time);
    int32_t GetTotalStoppedTime() const { return totalStoppedTime_; }
    CIncidenceStoppedCar* GetIncidence() const { return incidence_; }  // borrowed

private:
    bool engineFlag_;
    int64_t stopStart_;
    int32_t totalStoppedTime_;
    CIncidenceStoppedCar* incidence_;
};
