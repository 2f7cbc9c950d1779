/*
 * Ties the presence record to the shared detector base: index 0 answers its single loop, and
 * loading rests wholly on ReadRecord.
 */
#include "CPresenceDetector.h"

CPresenceDetector::CPresenceDetector() : CPresenceDetectorData(), CLogicalDetector(this) {}

CPresenceDetector::~CPresenceDetector() {}

CRegion* CPresenceDetector::GetLoopCoordinates(int32_t index)
{
    return index == 0 ? RegionOf(GetLoop()) : nullptr;
}

bool CPresenceDetector::SetData(int32_t unitId, const uint8_t* record, size_t size)
{
    return ReadRecord("PresenceDetector", unitId, record, size);
}
