// CRealTimeInfoSpeed: a passing vehicle as a speed detector reports it: wrong way, speed (km/h) and
// length (mm), -1 when not measured.
#pragma once

#include "CRealTimeInfo.h"

class CRealTimeInfoSpeed : public CRealTimeInfo {
public:
    CRealTimeInfoSpeed() = default;
    void SetVehicleValues(bool wrongWay, int32_t speed, int32_t length);
    bool IsWrongWay() const { return wrongWay_; }
    int32_t GetSpeed() const { return speed_; }
    int32_t GetLength() const { return length_; }
    void FillData(CRealTimeInfoData& record) const override;

private:
    bool wrongWay_ = false;
    int32_t speed_ = -1;
    int32_t length_ = -1;
};
