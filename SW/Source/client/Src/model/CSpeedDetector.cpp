/*
 * Ties the speed record to the shared detector base with its two loops swapped. GetLoopCoordinates
 * and the log lines in SetData use the same swap, so "FIRST" in the log is index 0; change them
 * together.
 */
#include "CSpeedDetector.h"

#include "aLog.h"

CSpeedDetector::CSpeedDetector() : CSpeedDetectorData(), CLogicalDetector(this) {}

CSpeedDetector::~CSpeedDetector() {}

CRegion* CSpeedDetector::GetLoopCoordinates(int32_t index)
{
    // The wire carries loop 2 before loop 1.
    switch (index) {
    case 0: return RegionOf(GetSecondLoop());
    case 1: return RegionOf(GetFirstLoop());
    default: return nullptr;
    }
}

bool CSpeedDetector::SetData(int32_t unitId, const uint8_t* record, size_t size)
{
    if (!ReadRecord("SpeedDetector", unitId, record, size)) return false;
    aLog::Message("Unit %d, SPEED DETECTOR FIRST  %s", unitId, FormatLoop(GetSecondLoop()).CStr());
    aLog::Message("Unit %d,SPEED DETECTOR SECOND %s", unitId, FormatLoop(GetFirstLoop()).CStr());
    return true;
}
