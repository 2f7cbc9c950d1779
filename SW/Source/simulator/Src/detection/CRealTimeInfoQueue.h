// CRealTimeInfoQueue: a queue detector's real-time value, the queue level (0 to 100 in steps of 20,
// -1 before the first change).
#pragma once

#include "CRealTimeInfo.h"

class CRealTimeInfoQueue : public CRealTimeInfo {
public:
    CRealTimeInfoQueue() = default;
    void SetLevel(int32_t level) { level_ = level; }
    int32_t GetLevel() const { return level_; }
    void FillData(CRealTimeInfoData& record) const override;

private:
    int32_t level_ = -1;
};
