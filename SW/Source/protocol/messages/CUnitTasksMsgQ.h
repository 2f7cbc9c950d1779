// CUnitTasksMsgQ: the unit tasks query (type 38), without payload.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CUnitTasksMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_UNIT_TASKS_QUERY;

    // Built for sending: a new message id, version current[type].
    explicit CUnitTasksMsgQ(uint32_t unitId);
    // From a received datagram; the length rule comes from the type table.
    CUnitTasksMsgQ(const uint8_t* bytes, int32_t length);

    void Dump() const override;
};
