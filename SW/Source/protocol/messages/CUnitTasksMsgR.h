// CUnitTasksMsgR: the unit tasks response (type 70): whether input changes are sent.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CUnitTasksMsgR : public CMsg {
public:
    static constexpr uint16_t kType = MT_UNIT_TASKS_RESPONSE;

    // Built for sending: answers the message whose id is queryId, version current[type].
    CUnitTasksMsgR(uint32_t unitId, uint32_t queryId, bool sendInputChanges);
    // From a received datagram; the length rule comes from the type table.
    CUnitTasksMsgR(const uint8_t* bytes, int32_t length);

    bool GetSendInputChanges() const { return GetFlag(17); }

    void Dump() const override;
};
