// CQueueDetector: a detector of type 2 ("QUEUE"): five bands across its region (band 1 along the
// side from point 1 to point 2) report how far a standing queue reaches, as a level from 0 to 100
// in steps of 20, and its summary times how long the queue stood at each level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CLogicalDetector.h"
#include "CLoopQueue.h"
#include "CQueueDetectorData.h"

class CQueueDetector : public CLogicalDetector {
public:
    static constexpr int32_t kBandCount = 5;

    CQueueDetector();

    // record: the version-3 wire record of a queue detector (110 bytes); the bands' regions replace
    // its loops. False, with an Error line, for a record that is not one.
    bool Initialize(IDetectorHost* host, const uint8_t* record, size_t size);

    void InitializeSummary(CSummary* summary) override;
    void HandleFrame(const CFrame& frame) override;
    CRealTimeInfo* CreateRTInfo(CDetectorEvent* event, int64_t time) override;

    CLoopQueue& GetBand(int32_t index) { return bands_[index]; }
    int32_t GetLevel() const { return level_; }
    const CQueueDetectorData& GetData() const { return data_; }
    // The level the queued bands give: 20 x the last queued band when band 1 is queued or at least
    // two are, else 0 (queued[0] is band 1).
    static int32_t LevelOf(const bool queued[kBandCount]);

protected:
    ~CQueueDetector() override;

private:
    CQueueDetectorData data_;
    CLoopQueue bands_[kBandCount];
    int32_t level_;
};
