// CSummaryRedLight: the summary of a red-light detector: the path summary, and the time its light
// spent red (kept for the log only; no record or file carries it).
#pragma once

#include <cstdint>

#include "CSummaryPath.h"

class CTrafficLight;

class CSummaryRedLight : public CSummaryPath {
public:
    CSummaryRedLight(const aList<int32_t>& speedLimits, const aList<int32_t>& lengthLimits);

    using CSummaryPath::Update;
    // The light changed colour: times how long it shows red.
    void Update(const CTrafficLight& light);
    // The same with the light's new colour (1 red).
    void UpdateLight(int32_t colour);
    void Conclude() override;

    int32_t GetRedTotal() const;

protected:
    void AppendXml(aString& xml) const override;

private:
    int32_t redTotal_;
    int32_t redStart_;
    int32_t lastColour_;
};
