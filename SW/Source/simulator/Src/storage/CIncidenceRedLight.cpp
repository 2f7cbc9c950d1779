/*
 * Puts four red-light values on top of the base incidence and repeats them in three outputs: the
 * event record, the comment lines of the pictures and the XML description. SetValues fills them
 * together with the id, so it belongs before the incidence is queued for saving. GetData,
 * GetInfoLines and Save let the base do its part first.
 */
#include "CIncidenceRedLight.h"

#include "CIncidenceData.h"
#include "aLog.h"

CIncidenceRedLight::CIncidenceRedLight()
    : CIncidence(kTypeRedLight), speed_(0), delayTime_(0), elapsedTime_(0), amberLightTime_(0)
{
}

void CIncidenceRedLight::SetVideo(int32_t beforeMs, int32_t afterMs)
{
    // The times count from the first reserved frame, so reserve it before this call: with that
    // frame at 10 s, 2000 and 3000 give a window from 8 s to 13 s.
    SetVideoWindow(beforeMs, afterMs, kVideoFrameRate, "VideoRedLight.avi");
}

void CIncidenceRedLight::SetValues(int32_t speed, int32_t delayTime, int32_t elapsedTime, int32_t amberLightTime)
{
    AssignId();
    speed_ = speed;
    delayTime_ = delayTime;
    elapsedTime_ = elapsedTime;
    amberLightTime_ = amberLightTime;
}

void CIncidenceRedLight::GetData(CIncidenceData& record) const
{
    CIncidence::GetData(record);
    record.SetSpeed(speed_);
    record.SetDelayTime(delayTime_);
    record.SetElapsedTime(elapsedTime_);
    record.SetAmberLightTime(amberLightTime_);
}

void CIncidenceRedLight::GetInfoLines(aList<aString>& lines) const
{
    CIncidence::GetInfoLines(lines);
    lines.AddTail(aString::Format("Speed:%d", speed_));
    lines.AddTail(aString::Format("ElapsedTime:%d", elapsedTime_));
    lines.AddTail(aString::Format("AmberLightTime:%d", amberLightTime_));
    lines.AddTail(aString::Format("DelayTime:%d", delayTime_));
}

bool CIncidenceRedLight::Save(const aString& folder, int32_t number)
{
    if (!CIncidence::Save(folder, number)) {
        aLog::Error("IncidenceRedLight can't save incidence base");
        return false;
    }
    return true;
}

void CIncidenceRedLight::AppendValuesXml(aString& xml) const
{
    xml += aString::Format("\t<Speed>%d</Speed>\n", speed_);
    xml += aString::Format("\t<ElapsedTime>%d</ElapsedTime>\n", elapsedTime_);
    xml += aString::Format("\t<AmberLightTime>%d</AmberLightTime>\n", amberLightTime_);
    xml += aString::Format("\t<DelayTime>%d</DelayTime>\n", delayTime_);
}
