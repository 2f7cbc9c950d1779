// CDetectorTasksMsgQ: the detector tasks query (type 39) for one detector.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CDetectorTasksMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_DETECTOR_TASKS_QUERY;

    // Built for sending: a new message id, version current[type].
    CDetectorTasksMsgQ(uint32_t unitId, uint32_t detectorId);
    // From a received datagram; the length rule comes from the type table.
    CDetectorTasksMsgQ(const uint8_t* bytes, int32_t length);

    uint32_t GetDetectorId() const { return GetU32(17); }

    void Dump() const override;
};
