/*
 * Turns two lamp inputs into one colour and measures the amber phase that led to a red. A change
 * is timed and stored before the bound detectors are told. StaticIds come from one process-wide
 * atomic counter, so successive lights get successive numbers.
 */
#include "CTrafficLightIO.h"

#include <atomic>

#include "aLog.h"

namespace {

std::atomic<int32_t>& NextStaticId()
{
    static std::atomic<int32_t> next(CTrafficLightIO::kFirstStaticId);
    return next;
}

}  // namespace

CTrafficLightIO::CTrafficLightIO() = default;

void CTrafficLightIO::SetNextStaticId(int32_t id) { NextStaticId().store(id); }

void CTrafficLightIO::Initialize(IDetectorHost* host)
{
    host_ = host;
    staticId_ = NextStaticId().fetch_add(1);
    aLog::Message("TrafficLightInfo Initialize StaticId:%d (IO)", staticId_);
}

bool CTrafficLightIO::Update(bool red, bool amber, int64_t time)
{
    // Red wins when both inputs are on.
    const int32_t colour = red ? kColourRed : (amber ? kColourAmber : kColourNone);
    if (!BeginChange(colour, time))
        return false;
    if (amberStart_ <= 0 && colour == kColourAmber) {
        amberStart_ = time;
        amberDuration_ = 0;
    } else if (colour == kColourRed) {
        // An IO light ends the amber timing only at red.
        if (amberStart_ > 0) {
            // Microseconds become milliseconds: amber at 10,000,000 and red at 13,500,000 give
            // 3500.
            amberDuration_ = static_cast<int32_t>((time - amberStart_) / 1000);
            amberStart_ = -1;
        }
        aLog::Message("TrafficLightIO::Update RED Color (amber duration:%d)", amberDuration_);
    } else {
        // The old duration is cleared but amberStart_ stays, so amber, none, red is still timed
        // from the first amber.
        amberDuration_ = 0;
    }
    colour_ = colour;
    NotifyDetectors();
    return true;
}
