// CRealTimeInfoPresence: a presence detector's real-time value, whether its loop is occupied.
#pragma once

#include "CRealTimeInfo.h"

class CRealTimeInfoPresence : public CRealTimeInfo {
public:
    CRealTimeInfoPresence() = default;
    void SetOccupied(bool occupied) { occupied_ = occupied; }
    bool IsOccupied() const { return occupied_; }
    void FillData(CRealTimeInfoData& record) const override;

private:
    bool occupied_ = false;
};
