/*
 * Ties the red-light record to the shared detector base, with index 0 and 1 following the record's
 * own loop order. SetData logs only after ReadRecord has succeeded, because the lines print values
 * taken from the filled record.
 */
#include "CRedLightDetector.h"

#include "aLog.h"

CRedLightDetector::CRedLightDetector() : CRedLightDetectorData(), CLogicalDetector(this) {}

CRedLightDetector::~CRedLightDetector() {}

CRegion* CRedLightDetector::GetLoopCoordinates(int32_t index)
{
    switch (index) {
    case 0: return RegionOf(GetFirstLoop());
    case 1: return RegionOf(GetSecondLoop());
    default: return nullptr;
    }
}

bool CRedLightDetector::SetData(int32_t unitId, const uint8_t* record, size_t size)
{
    if (!ReadRecord("RedLightDetector", unitId, record, size)) return false;
    aLog::Message("Unit %d, RED DETECTOR FIRST TrafficId:%d", unitId, GetTrafficLightId());
    aLog::Message("Unit %d, RED DETECTOR FIRST  %s", unitId, FormatLoop(GetFirstLoop()).CStr());
    aLog::Message("Unit %d, RED DETECTOR SECOND %s", unitId, FormatLoop(GetSecondLoop()).CStr());
    return true;
}
