/*
 * Holds the change detection and the detector list shared by the kinds of light. An update calls
 * BeginChange first, then stores the new colour, then calls NotifyDetectors, because detectors are
 * handed the light itself and would otherwise find the old colour in it.
 */
#include "CTrafficLight.h"

#include "CRedLightDetector.h"

CTrafficLight::CTrafficLight()
    : host_(nullptr), staticId_(-1), colour_(kColourNone), lastChangeTime_(-1), lastChangeFrame_(-1),
      amberStart_(-1), amberDuration_(0)
{
}

CTrafficLight::~CTrafficLight()
{
    // Detectors that outlive the light forget it rather than reach it later.
    for (CRedLightDetector* detector : detectors_)
        CRedLightDetector::SetTrafficLight(nullptr, detector);
    detectors_.RemoveAll();
}

void CTrafficLight::AddDetector(CRedLightDetector* detector)
{
    if (detector != nullptr)
        detectors_.AddTail(detector);
}

void CTrafficLight::RemoveDetector(CRedLightDetector* detector)
{
    // The position moves on before the removal, so the loop never continues from a removed node.
    // It runs to the end of the list because AddDetector does not refuse duplicates.
    for (aList<CRedLightDetector*>::Position p = detectors_.GetHeadPosition(); p != nullptr;) {
        aList<CRedLightDetector*>::Position current = p;
        if (detectors_.GetNext(p) == detector)
            detectors_.RemoveAt(current);
    }
}

bool CTrafficLight::BeginChange(int32_t colour, int64_t time)
{
    // The second test lets the first update through even when it brings the initial kColourNone.
    if (colour == colour_ && lastChangeTime_ >= 0)
        return false;
    lastChangeTime_ = time;
    return true;
}

void CTrafficLight::NotifyDetectors()
{
    for (CRedLightDetector* detector : detectors_)
        detector->OnTrafficLightChange(this);
}
