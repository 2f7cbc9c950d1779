// CIncidenceRedLight: a vehicle that passed on red: speed, the detector's delay time, the time
// from red to the first picture and the amber phase before that red, and possibly a video.
#pragma once

#include <cstdint>

#include "CIncidence.h"

class CIncidenceRedLight : public CIncidence {
public:
    // The camera's frame rate, the video's frame rate.
    static constexpr int32_t kVideoFrameRate = 13;

    CIncidenceRedLight();

    // Video window around the first picture (milliseconds before and after).
    void SetVideo(int32_t beforeMs, int32_t afterMs);
    // Assigns the incidence id, then stores the values (km/h and milliseconds).
    void SetValues(int32_t speed, int32_t delayTime, int32_t elapsedTime, int32_t amberLightTime);
    void GetData(CIncidenceData& record) const override;
    // The base lines, then "Speed:%d", "ElapsedTime:%d", "AmberLightTime:%d", "DelayTime:%d".
    void GetInfoLines(aList<aString>& lines) const override;
    // The base's files; false (logged) when the base could not save them.
    bool Save(const aString& folder, int32_t number) override;

    int32_t GetSpeed() const { return speed_; }
    int32_t GetDelayTime() const { return delayTime_; }
    int32_t GetElapsedTime() const { return elapsedTime_; }
    int32_t GetAmberLightTime() const { return amberLightTime_; }

protected:
    ~CIncidenceRedLight() override = default;

    void AppendValuesXml(aString& xml) const override;

private:
    int32_t speed_;
    int32_t delayTime_;
    int32_t elapsedTime_;
    int32_t amberLightTime_;
};
