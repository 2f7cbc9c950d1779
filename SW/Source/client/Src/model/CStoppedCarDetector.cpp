/*
 * Ties the stopped-car record to the shared detector base, its one loop answering index 0. The
 * traffic light id and loop are logged only once ReadRecord has filled the record, so a refused
 * record leaves just the error line.
 */
#include "CStoppedCarDetector.h"

#include "aLog.h"

CStoppedCarDetector::CStoppedCarDetector() : CStoppedCarDetectorData(), CLogicalDetector(this) {}

CStoppedCarDetector::~CStoppedCarDetector() {}

CRegion* CStoppedCarDetector::GetLoopCoordinates(int32_t index)
{
    return index == 0 ? RegionOf(GetLoop()) : nullptr;
}

bool CStoppedCarDetector::SetData(int32_t unitId, const uint8_t* record, size_t size)
{
    if (!ReadRecord("StoppedCarDetector", unitId, record, size)) return false;
    aLog::Message("Unit %d, STOPPED CAR DETECTOR TrafficId:%d", unitId, GetTrafficLightId());
    aLog::Message("Unit %d, STOPPED CAR DETECTOR Loop  %s", unitId, FormatLoop(GetLoop()).CStr());
    return true;
}
