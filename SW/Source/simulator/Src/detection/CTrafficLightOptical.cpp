/*
 * Applies the colour found in a camera frame to a light and times the amber phase before red.
 * UpdateFromFrame picks the colour word by StaticId and passes it to Update, which ignores an
 * unchanged colour and otherwise refreshes timing, frame and colour before it notifies the
 * detectors.
 */
#include "CTrafficLightOptical.h"

#include "CFrame.h"
#include "IDetectorHost.h"
#include "aLog.h"

CTrafficLightOptical::CTrafficLightOptical() = default;

bool CTrafficLightOptical::Initialize(IDetectorHost* host, const uint8_t* record, size_t size, int32_t staticId)
{
    host_ = host;
    staticId_ = staticId;
    // Without a host the record gets unit id -1. The StaticId is already stored here and stays set
    // when the record is refused.
    if (!FromWire(record, size, host != nullptr ? host->GetUnitId() : -1)) {
        aLog::Error("TrafficLightInfo Initialize StaticId:%d: record of %d bytes, %d needed", staticId,
                    static_cast<int32_t>(size), static_cast<int32_t>(kWireSize));
        return false;
    }
    const CLight* first = GetLight(0);
    // GetId is qualified because CTrafficLight overrides the plain name to return the StaticId.
    aLog::Message("TrafficLightInfo Initialize StaticId:%d Id:%d Type:%d (%d,%d)", staticId_, CTrafficLightData::GetId(),
                  first != nullptr ? first->GetType() : -1, first != nullptr ? first->GetX() : -1,
                  first != nullptr ? first->GetY() : -1);
    return true;
}

bool CTrafficLightOptical::Update(int32_t colour, int64_t time, int32_t frameId)
{
    if (!BeginChange(colour, time))
        return false;
    // Green cancels a running amber; kColourNone does not, so amber, none, red is timed from the
    // amber.
    if (amberStart_ <= 0 && colour == kColourAmber)
        amberStart_ = time;
    else if (colour == kColourGreen)
        amberStart_ = -1;
    if (colour == kColourRed) {
        if (amberStart_ > 0) {
            amberDuration_ = static_cast<int32_t>((time - amberStart_) / 1000);
            amberStart_ = -1;
        }
        aLog::Message("TrafficLightOptical::Update RED Color (amber duration:%d)", amberDuration_);
    } else {
        // Clearing this on every colour but red leaves 0 for a red that comes without amber.
        amberDuration_ = 0;
    }
    lastChangeFrame_ = frameId;
    colour_ = colour;
    NotifyDetectors();
    return true;
}

bool CTrafficLightOptical::UpdateFromFrame(const CFrame& frame)
{
    // The colour words belong to lights 1 to 3.
    if (staticId_ < 1 || staticId_ > SEngineResult::kLightCount)
        return false;
    return Update(frame.GetEngineResult().lightColour[staticId_ - 1], frame.GetTime(), frame.GetId());
}
