// CStoppedCarDetector (client library): a stopped-car detector loaded from its unit: the CStoppedCarDetectorData record made into a
// reference-counted collection item. The application's handle is its CLogicalDetector part.
#pragma once

#include "CLogicalDetector.h"
#include "CStoppedCarDetectorData.h"

class CStoppedCarDetector : public CStoppedCarDetectorData, public CLogicalDetector {
public:
    static constexpr int32_t kLoopsCount = 1;

    // One reference, the creator's.
    CStoppedCarDetector();

    // Index 0: its loop.
    CRegion* GetLoopCoordinates(int32_t index) override;
    int32_t GetLoopsCount() override { return kLoopsCount; }
    bool SetData(int32_t unitId, const uint8_t* record, size_t size) override;

    // The id of the collection item and of the record are the same.
    int32_t GetId() const override { return CLogicalDetector::GetId(); }

protected:
    ~CStoppedCarDetector() override;
};
