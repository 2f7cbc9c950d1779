/*
 * Creates the incidence for a stopped vehicle, holds it for the event's lifetime and turns two
 * moments into a standing time in milliseconds.
 */
#include "CDetectorStoppedCarEvent.h"

#include <cstdint>

#include "CIncidenceStoppedCar.h"
#include "CLogicalDetector.h"
#include "CLogicalDetectorData.h"
#include "IDetectorHost.h"

CDetectorStoppedCarEvent::CDetectorStoppedCarEvent(CLogicalDetector* detector)
    : CDetectorEvent(detector), engineFlag_(true), stopStart_(-1), totalStoppedTime_(-1),
      incidence_(new CIncidenceStoppedCar())
{
    IDetectorHost* host = detector != nullptr ? detector->GetHost() : nullptr;
    const CLogicalDetectorData* record = detector != nullptr ? detector->GetRecord() : nullptr;
    incidence_->SetDetector(host, host != nullptr ? host->GetUnitId() : -1, record != nullptr ? record->GetId() : -1,
                            record != nullptr ? record->GetType() : -1);
}

CDetectorStoppedCarEvent::~CDetectorStoppedCarEvent() { incidence_->Release(); }

void CDetectorStoppedCarEvent::SetStopTime(int64_t time)
{
    if (stopStart_ < 0) {
        totalStoppedTime_ = -1;
        return;
    }
    // A stop start of 2000000 and a time of 7250000 give 5250 ms.
    const int64_t ms = (time - stopStart_) / 1000;
    // Clamped because the difference is 64 bits wide and the field 32; the upper limit is about 24
    // days.
    totalStoppedTime_ = ms > INT32_MAX ? INT32_MAX : (ms < INT32_MIN ? INT32_MIN : static_cast<int32_t>(ms));
}
