// CSpeedDetector (client library): a speed detector loaded from its unit: the CSpeedDetectorData record made into a
// reference-counted collection item. The application's handle is its CLogicalDetector part.
#pragma once

#include "CLogicalDetector.h"
#include "CSpeedDetectorData.h"

class CSpeedDetector : public CSpeedDetectorData, public CLogicalDetector {
public:
    static constexpr int32_t kLoopsCount = 2;

    // One reference, the creator's.
    CSpeedDetector();

    // Index 0: the loop the wire carries first (loop 2), index 1: the other (loop 1).
    CRegion* GetLoopCoordinates(int32_t index) override;
    int32_t GetLoopsCount() override { return kLoopsCount; }
    bool SetData(int32_t unitId, const uint8_t* record, size_t size) override;

    // The id of the collection item and of the record are the same.
    int32_t GetId() const override { return CLogicalDetector::GetId(); }

protected:
    ~CSpeedDetector() override;
};
