/*
 * Adds each detector kind's own values to the record, after the base class has written the ids,
 * type and time.
 */
#include "CRealTimeInfoData.h"
#include "CRealTimeInfoPresence.h"
#include "CRealTimeInfoQueue.h"
#include "CRealTimeInfoSpeed.h"

void CRealTimeInfoPresence::FillData(CRealTimeInfoData& record) const
{
    CRealTimeInfo::FillData(record);
    record.SetIsOccupied(occupied_);
}

void CRealTimeInfoQueue::FillData(CRealTimeInfoData& record) const
{
    CRealTimeInfo::FillData(record);
    record.SetOccupation(level_);
}

// The three values are replaced together, so a speed from an earlier vehicle can't stay beside a
// new length.
void CRealTimeInfoSpeed::SetVehicleValues(bool wrongWay, int32_t speed, int32_t length)
{
    wrongWay_ = wrongWay;
    speed_ = speed;
    length_ = length;
}

void CRealTimeInfoSpeed::FillData(CRealTimeInfoData& record) const
{
    CRealTimeInfo::FillData(record);
    record.SetWrongWay(wrongWay_);
    record.SetSpeed(speed_);
    record.SetLength(length_);
}
