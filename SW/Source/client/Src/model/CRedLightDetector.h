// CRedLightDetector (client library): a red-light detector loaded from its unit: the CRedLightDetectorData record made into a
// reference-counted collection item. The application's handle is its CLogicalDetector part.
#pragma once

#include "CLogicalDetector.h"
#include "CRedLightDetectorData.h"

class CRedLightDetector : public CRedLightDetectorData, public CLogicalDetector {
public:
    static constexpr int32_t kLoopsCount = 2;

    // One reference, the creator's.
    CRedLightDetector();

    // Index 0: loop 1 (carried first on the wire), index 1: loop 2.
    CRegion* GetLoopCoordinates(int32_t index) override;
    int32_t GetLoopsCount() override { return kLoopsCount; }
    bool SetData(int32_t unitId, const uint8_t* record, size_t size) override;

    // The id of the collection item and of the record are the same.
    int32_t GetId() const override { return CLogicalDetector::GetId(); }

protected:
    ~CRedLightDetector() override;
};
