// CQueueDetector (client library): a queue detector loaded from its unit: the CQueueDetectorData record made into a
// reference-counted collection item. The application's handle is its CLogicalDetector part.
#pragma once

#include "CLogicalDetector.h"
#include "CQueueDetectorData.h"

class CQueueDetector : public CQueueDetectorData, public CLogicalDetector {
public:
    static constexpr int32_t kLoopsCount = 5;

    // One reference, the creator's.
    CQueueDetector();

    // Index 0 to 4: its five loops in order.
    CRegion* GetLoopCoordinates(int32_t index) override;
    int32_t GetLoopsCount() override { return kLoopsCount; }
    bool SetData(int32_t unitId, const uint8_t* record, size_t size) override;

    // The id of the collection item and of the record are the same.
    int32_t GetId() const override { return CLogicalDetector::GetId(); }

protected:
    ~CQueueDetector() override;
};
