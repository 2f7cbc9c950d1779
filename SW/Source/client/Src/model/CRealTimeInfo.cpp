/*
 * Decides whether a real-time record comes from a detector type that can send one. The type is
 * looked up at each call, so fill the record before asking.
 */
#include "CRealTimeInfo.h"

#include "CLogicalDetectorData.h"
#include "aLog.h"

CRealTimeInfo::CRealTimeInfo() {}

CRealTimeInfo::~CRealTimeInfo() {}

bool CRealTimeInfo::IsValid() const
{
    switch (GetDetectorType()) {
    case CLogicalDetectorData::kTypeSpeed:
    case CLogicalDetectorData::kTypeQueue:
    case CLogicalDetectorData::kTypePresence:
        return true;
    default:
        aLog::Error("Unit %d, RealTimeInfo Invalid real time info (can't handle real time informations from "
                    "detectorType %d)",
                    GetUnitId(), GetDetectorType());
        return false;
    }
}
