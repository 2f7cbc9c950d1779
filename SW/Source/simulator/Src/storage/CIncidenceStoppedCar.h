// CIncidenceStoppedCar: a vehicle that stood longer than allowed: the detector's maximum stop
// time and the time it stood, and possibly a video.
#pragma once

#include <cstdint>

#include "CIncidence.h"

class CIncidenceStoppedCar : public CIncidence {
public:
    static constexpr int32_t kVideoFrameRate = 1;

    CIncidenceStoppedCar();

    // Video window around the first picture (milliseconds before and after).
    void SetVideo(int32_t beforeMs, int32_t afterMs);
    // Assigns the incidence id, then stores the values (milliseconds).
    void SetValues(int32_t maxStopTime, int32_t totalStoppedTime);
    void GetData(CIncidenceData& record) const override;
    // The base lines, then "MaxStopTime:%d", "TotalStoppedTime:%d".
    void GetInfoLines(aList<aString>& lines) const override;
    // The base's files; false (logged) when the base could not save them.
    bool Save(const aString& folder, int32_t number) override;

    int32_t GetMaxStopTime() const { return maxStopTime_; }
    int32_t GetTotalStoppedTime() const { return totalStoppedTime_; }

protected:
    ~CIncidenceStoppedCar() override = default;

    void AppendValuesXml(aString& xml) const override;

private:
    int32_t maxStopTime_;
    int32_t totalStoppedTime_;
};
