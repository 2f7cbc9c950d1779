#include "CIncidenceStoppedCar.h"

#include "CIncidenceData.h"

CIncidenceStoppedCar::CIncidenceStoppedCar() : CIncidence(kTypeStoppedCar), maxStopTime_(0), totalStoppedTime_(0) {}

void CIncidenceStoppedCar::SetVideo(int32_t beforeMs, int32_t afterMs)
{
    SetVideoWindow(beforeMs, afterMs, kVideoFrameRate, "VideoStoppedCar.avi");
}

void CIncidenceStoppedCar::SetValues(int32_t maxStopTime, int32_t totalStoppedTime)
{
    AssignId();
    maxStopTime_ = maxStopTime;
    totalStoppedTime_ = totalStoppedTime;
}

void CIncidenceStoppedCar::GetData(CIncidenceData& record) const
{
    CIncidence::GetData(record);
    record.SetMaxStopTime(maxStopTime_);
    record.SetTotalStoppedTime(totalStoppedTime_);
}

void CIncidenceStoppedCar::GetInfoLines(aList<aString>& lines) const
{
    CIncidence::GetInfoLines(lines);
    lines.AddTail(aString::Format("MaxStopTime:%d", maxStopTime_));
    lines.AddTail(aString::Format("TotalStoppedTime:%d", totalStoppedTime_));
}
