/*
 * Ties a passage to the incidence it creates: the constructor stamps the incidence from the
 * detector's host and record, and the destructor gives up the event's reference.
 */
#include "CDetectorRedLightEvent.h"

#include "CIncidenceRedLight.h"
#include "CLogicalDetector.h"
#include "CLogicalDetectorData.h"
#include "IDetectorHost.h"
#include "UnitRoutines.h"
#include "aLog.h"

CDetectorRedLightEvent::CDetectorRedLightEvent(CLogicalDetector* detector)
    : CDetectorPathEvent(detector), red_(false), redTime_(-1), incidence_(new CIncidenceRedLight())
{
    aLog::Verbose("CDetectorRedLightEvent const. IT_RED");
    // Detector, host and record may each be null; the incidence then gets a null host or -1 for
    // the numbers that can't be known.
    IDetectorHost* host = detector != nullptr ? detector->GetHost() : nullptr;
    const CLogicalDetectorData* record = detector != nullptr ? detector->GetRecord() : nullptr;
    incidence_->SetDetector(host, host != nullptr ? host->GetUnitId() : -1, record != nullptr ? record->GetId() : -1,
                            record != nullptr ? record->GetType() : -1);
}

CDetectorRedLightEvent::~CDetectorRedLightEvent() { incidence_->Release(); }

void CDetectorRedLightEvent::SetRedLightValues(bool red, int64_t redTime)
{
    red_ = red;
    redTime_ = redTime;
    aLog::Verbose("CDetectorRedLightEvent::SetRedLightValues(%s,%s)", red ? "YES" : "NO",
                  FormatTimeOfDay(redTime).CStr());
}
