/*
 * Stamps a value with its detector's identity and time, and copies both into an outgoing record.
 */
#include "CRealTimeInfo.h"

#include "CRealTimeInfoData.h"

void CRealTimeInfo::SetInfo(int32_t unitId, int32_t detectorId, int32_t detectorType, int64_t time)
{
    unitId_ = unitId;
    detectorId_ = detectorId;
    detectorType_ = detectorType;
    time_ = time;
}

void CRealTimeInfo::FillData(CRealTimeInfoData& record) const
{
    record.SetUnitId(unitId_);
    record.SetDetectorId(detectorId_);
    record.SetDetectorType(detectorType_);
    // A time of 12345678 gives 12 seconds and 345678 microseconds.
    record.SetTimestamp(static_cast<uint32_t>(time_ / 1000000));
    record.SetTimestampUSec(static_cast<uint32_t>(time_ % 1000000));
}
