// CDetectorTasksMsgR: the detector tasks response (type 71): a detector id and its five task flags.
#pragma once
#include <cstdint>

#include "CDetectorTasksMsg.h"

class CDetectorTasksMsgR : public CDetectorTasksMsg {
public:
    static constexpr uint16_t kType = MT_DETECTOR_TASKS_RESPONSE;

    // Built for sending: answers the message whose id is queryId, version current[type].
    CDetectorTasksMsgR(uint32_t unitId, uint32_t queryId, uint32_t detectorId, bool detectSum, bool detectInc, bool sendSum, bool sendInc, bool sendRT);
    // From a received datagram; the length rule comes from the type table.
    CDetectorTasksMsgR(const uint8_t* bytes, int32_t length);

    uint32_t GetDetectorId() const { return TasksDetectorId(); }

    void Dump() const override;
};
