/*
 * Adds up the seconds the light shows red, on top of the path summary. A red update starts the
 * timing, the next other colour ends it, and Conclude adds a red that is still running; a
 * redStart_ of 0 means that no red is being timed.
 */
#include "CSummaryRedLight.h"

#include "CTrafficLight.h"
#include "aLog.h"
#include "aScopedLock.h"

CSummaryRedLight::CSummaryRedLight(const aList<int32_t>& speedLimits, const aList<int32_t>& lengthLimits)
    : CSummaryPath(speedLimits, lengthLimits), redTotal_(0), redStart_(0), lastColour_(0)
{
}

void CSummaryRedLight::Update(const CTrafficLight& light) { UpdateLight(light.GetColour()); }

void CSummaryRedLight::UpdateLight(int32_t colour)
{
    aScopedLock lock(lock_);
    lastColour_ = colour;
    const int32_t now = NowSeconds();
    if (colour == 1) {
        redStart_ = now;
    } else if (redStart_ > 0) {
        // Red at second 100 and another colour at second 130 add 30.
        redTotal_ += now - redStart_;
        redStart_ = 0;
    }
    aLog::Message("CSummaryRedLight Update.");
}

void CSummaryRedLight::Conclude()
{
    aScopedLock lock(lock_);
    CSummaryPath::Conclude();
    if (lastColour_ == 1 && redStart_ > 0)
        redTotal_ += NowSeconds() - redStart_;
    aLog::Message("CSummaryRedLight Conclude.");
}

int32_t CSummaryRedLight::GetRedTotal() const
{
    aScopedLock lock(lock_);
    return redTotal_;
}

void CSummaryRedLight::AppendXml(aString& xml) const
{
    AppendPathXml(xml);
    xml += "</Summary>\n";
}
