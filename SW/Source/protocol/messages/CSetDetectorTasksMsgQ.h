// CSetDetectorTasksMsgQ: the set-detector-tasks query (type 48): a detector id and its five task flags.
#pragma once
#include <cstdint>

#include "CDetectorTasksMsg.h"

class CSetDetectorTasksMsgQ : public CDetectorTasksMsg {
public:
    static constexpr uint16_t kType = MT_SET_DETECTOR_TASKS_QUERY;

    // Built for sending: a new message id, version current[type]; the flags in their wire order.
    CSetDetectorTasksMsgQ(uint32_t unitId, uint32_t detectorId, bool detectSum, bool detectInc, bool sendSum,
                          bool sendInc, bool sendRT);
    // From a received datagram; the length rule comes from the type table.
    CSetDetectorTasksMsgQ(const uint8_t* bytes, int32_t length);

    uint32_t GetDetectId() const { return TasksDetectorId(); }

    void Dump() const override;
};
