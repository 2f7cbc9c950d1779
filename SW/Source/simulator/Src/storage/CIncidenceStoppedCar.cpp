/*
 * Carries the two stop times of an incidence into the event record, the picture comments and the
 * XML description. Each output reads the same two fields, which stay 0 until SetValues stores them
 * and takes an id. The base class writes the files and gets the value lines from AppendValuesXml.
 */
#include "CIncidenceStoppedCar.h"

#include "CIncidenceData.h"
#include "aLog.h"

CIncidenceStoppedCar::CIncidenceStoppedCar() : CIncidence(kTypeStoppedCar), maxStopTime_(0), totalStoppedTime_(0) {}

void CIncidenceStoppedCar::SetVideo(int32_t beforeMs, int32_t afterMs)
{
    SetVideoWindow(beforeMs, afterMs, kVideoFrameRate, "VideoStoppedCar.avi");
}

void CIncidenceStoppedCar::SetValues(int32_t maxStopTime, int32_t totalStoppedTime)
{
    // A repeated call would take a further process-wide id, so call this once per incidence.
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

bool CIncidenceStoppedCar::Save(const aString& folder, int32_t number)
{
    if (!CIncidence::Save(folder, number)) {
        aLog::Error("IncidenceStoppedCar can't save incidence base");
        return false;
    }
    return true;
}

void CIncidenceStoppedCar::AppendValuesXml(aString& xml) const
{
    xml += aString::Format("\t<MaxStopTime>%d</MaxStopTime>\n", maxStopTime_);
    xml += aString::Format("\t<TotalStoppedTime>%d</TotalStoppedTime>\n", totalStoppedTime_);
}
