// CRealTimeInfo: the last reported real-time value of one detector (reference-counted: the
// detector holds the current one, the real-time query takes a reference of its own). The kinds
// add what their detector reports.
#pragma once

#include <cstdint>

#include "aSyncRefCounter.h"

class CRealTimeInfoData;

class CRealTimeInfo : public aSyncRefCounter {
public:
    void SetInfo(int32_t unitId, int32_t detectorId, int32_t detectorType, int64_t time);
    // Fills the record: ids, type and the time split into seconds and microseconds.
    virtual void FillData(CRealTimeInfoData& record) const;

    int32_t GetUnitId() const { return unitId_; }
    int32_t GetDetectorId() const { return detectorId_; }
    int32_t GetDetectorType() const { return detectorType_; }
    int64_t GetTime() const { return time_; }  // microseconds since the epoch

protected:
    CRealTimeInfo() = default;

private:
    int32_t unitId_ = -1;
    int32_t detectorId_ = -1;
    int32_t detectorType_ = -1;
    int64_t time_ = -1;
};
